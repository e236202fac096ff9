#pragma once
// Floating combat numbers: EmitManager keeps 20 reusable number widgets (EmitComponent) in a
// batched UI layer beneath all other UI. Each shows a signed amount with an icon above where its
// owner stood and plays one of ten keyframe paths (EmitOrbits.h); the 21st number reuses the
// oldest widget.
//
//   EmitManager::inst().Emit(&actor->transform(), -120, 2, "ui://Fight/num", "ui://Fight/crit");
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/GameObject.h"
#include "orvel/Math.h"
#include "shell/actors/EmitOrbits.h"
#include "ui/Component.h"

namespace ui {
class ImageLoader;
class TextField;
}

class EmitComponent : public ui::Component {
public:
    EmitComponent();
    ~EmitComponent() override;

    std::shared_ptr<ui::ImageLoader> _symbolLoader;
    std::shared_ptr<ui::TextField> _numberText;
    orvel::Ref<orvel::GameObject> _owner;
    orvel::Vector3 _ownerPos{0, 0, 0};
    const std::vector<EmitPathNode>* currPath = nullptr;  // null while idle
    float OFFSET_ADDITION = 2;
    bool IsFlip = false;
    double startTime = 0;

    void SetHurt(orvel::Transform* owner, int64_t hurt, int orbit, const std::string& fontUrl, const std::string& symbolUrl);
    void Cancel();

private:
    void UpdatePath(const std::vector<EmitPathNode>& path);
    bool Place(orvel::Vector2 offset);
    void Tick();
    uint64_t timer_ = 0;
};

class EmitManager {
public:
    static constexpr int kWidgets = 20;
    // The app's manager, made on first use.
    static EmitManager& inst();

    EmitManager();
    // Shows one number; nothing when the owner is missing or a URL is null.
    void Emit(orvel::Transform* owner, int64_t hurt, int orbit, const std::optional<std::string>& fontUrl,
              const std::optional<std::string>& symbolUrl);

    std::shared_ptr<ui::Component> view;
    std::deque<std::shared_ptr<EmitComponent>> _componentPool;
};
