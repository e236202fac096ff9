#pragma once
// The GUI's per-app state: drawers, input, layout groups and the widgets of the pass. Internal
// to orvel/gui.
#include <cstdio>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "orvel/Object.h"
#include "orvel/gui/GUIPass.h"

namespace orvel {

struct LayoutGroup {
    Rect area;          // width fixed; height grows with the content
    bool horizontal = false;
    float cursor = 0;   // next x (rows) or y (columns)
    float extent = 0;   // height of a row's tallest widget, or a column's widest
    std::optional<Rect> clip;  // inside a scroll view: what is visible
    int scrollIndex = -1;
    float contentTop = 0;
};

struct GUIState {
    GUIState();
    ~GUIState();

    struct Drawer {
        uint64_t id;
        Ref<Component> owner;
        std::function<void()> draw;
    };
    std::vector<Drawer> drawers;
    uint64_t nextDrawerId = 1;

    std::deque<PointerEvent> queue;
    std::optional<PointerEvent> event;  // this pass's
    bool used = false;                  // a widget took this pass's event
    Vector2 pointer{0, 0};
    int nextControl = 0, hotControl = 0;

    int currentWindow = -1;
    Rect windowRect;
    int draggingWindow = -1;
    Vector2 dragOffset{0, 0};

    Color color{1, 1, 1, 1};
    std::unordered_map<std::string, GUIStyle> skin;
    std::vector<LayoutGroup> groups;
    int scrollViews = 0;                    // of this pass, in order
    std::vector<float> scrollContent;       // each scroll view's content height, last pass

    std::vector<GUIWidget> widgets, last;
    FILE* dump = nullptr;
    std::vector<GUIWidget> dumped;  // what the dump wrote last

    void RunPass();
    void WriteDump();
    LayoutGroup& Top();
    Rect Place(LayoutSize size, std::string_view text, const GUIStyle& style);
    GUIWidget& Record(std::string kind, std::string_view text, Rect rect, const GUIStyle& style);
    bool Clipped(const Rect& rect) const;
    // Press-and-release over `rect` by the control drawn next: true on the release.
    bool Click(const Rect& rect, bool clipped);
};

GUIState& GUIStateOfApp();

}  // namespace orvel
