#pragma once
// Internal: the per-app state of the toolkit, kept in the engine's statics.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/Event.h"
#include "ui/Font.h"
#include "ui/Package.h"

namespace ui {
class Root;
}

namespace ui::detail {

struct Touch {
    orvel::Vector2 start{0, 0};
    orvel::Vector2 position{0, 0};
    std::weak_ptr<Element> target;
    bool strayed = false;
};

struct Timer {
    uint64_t id = 0;
    double interval = 0;  // < 0: a per-frame update
    int repeat = 0;       // remaining calls, 0: unlimited
    double elapsed = 0;
    std::function<void()> fn;
    std::function<void(double)> update;
    std::weak_ptr<const void> owner;
    bool owned = false;
    bool removed = false;
};

struct State {
    State();
    ~State();

    std::shared_ptr<Root> root;
    std::vector<std::shared_ptr<Package>> packages;
    std::unordered_map<std::string, ComponentFactory> extensions;
    LoaderFactory loaderFactory;

    std::string defaultFont = "arial";
    std::unordered_map<std::string, std::shared_ptr<Font>> fonts;

    std::map<int, Touch> touches;
    Event touchBegan{"touchBegin"}, touchMoved{"touchMove"}, touchEnded{"touchEnd"};

    std::vector<std::shared_ptr<Timer>> timers;
    uint64_t nextTimerId = 1;

    bool installed = false;
    bool shuttingDown = false;
    int buildDepth = 0;
    int buildElements = 0;  // made by the outermost build so far
    bool buildOverflowed = false;
    std::vector<const PackageItem*> buildItems;  // the items being built, outermost first
    bool buildCircleLogged = false;
};

State& state();
// The state of the running app while it exists (null before and after): safe during teardown.
State* liveState();

}  // namespace ui::detail
