/*
 * Floating numbers are shown by a fixed ring of reused widgets. Emit picks one, SetHurt fills it
 * and looks up its path, and UpdatePath lays it out, attaches it to the view and starts a timer.
 * Tick then chooses the path node by elapsed time, and Place projects the stored position to the
 * screen. Cancel is the common end, whether the path is finished or the camera is missing.
 */
#include "shell/actors/EmitManager.h"

#include <algorithm>
#include <cmath>

#include "orvel/Engine.h"
#include "orvel/Time.h"
#include "orvel/render/Camera.h"
#include "ui/ImageLoader.h"
#include "ui/Stage.h"
#include "ui/TextField.h"

EmitComponent::EmitComponent() {
    SetTouchable(false);
    _symbolLoader = std::make_shared<ui::ImageLoader>();
    _symbolLoader->SetAutoSize(true);
    _numberText = std::make_shared<ui::TextField>();
    _numberText->SetAutoSize(ui::AutoSize::Both);
    AddChild(_symbolLoader);
    AddChild(_numberText);
    SetPivot(0.7f, 0.5f, true);
}

EmitComponent::~EmitComponent() {
    // The widgets are held in the engine's statics and may be destroyed when no engine is current
    // any more, so that is checked before the timer is removed.
    if (timer_ && orvel::Engine::HasCurrent()) ui::Timers::Remove(timer_);
}

void EmitComponent::SetHurt(orvel::Transform* owner, int64_t hurt, int orbit, const std::string& fontUrl,
                            const std::string& symbolUrl) {
    _owner = owner ? &owner->gameObject() : nullptr;
    // The position is copied once, so the number stays where it appeared even if the owner moves
    // or is destroyed.
    _ownerPos = owner ? owner->position() : orvel::Vector3(0);
    _symbolLoader->SetUrl(symbolUrl);
    _numberText->SetFont(fontUrl);
    // 25 shows as "+25" and -25 as "-25"; 0 leaves the symbol alone.
    _numberText->SetText(hurt == 0 ? "" : hurt < 0 ? std::to_string(hurt) : "+" + std::to_string(hurt));
    IsFlip = orbit < 0;
    // The sign of orbit only asks for mirroring: -3 uses path 3 with IsFlip set.
    int number = orbit < 0 ? -orbit : orbit;
    if (const auto* path = emit::Orbit(number)) {
        // Set before UpdatePath, which already places the widget with this offset.
        OFFSET_ADDITION = emit::OrbitOffset(number);
        UpdatePath(*path);
    }
}

void EmitComponent::UpdatePath(const std::vector<EmitPathNode>& path) {
    float iconW = _symbolLoader->width(), iconH = _symbolLoader->height();
    float textW = _numberText->width(), textH = _numberText->height();
    float h = std::max(iconH, textH);
    SetSize(iconW + textW, h);
    _symbolLoader->SetPosition(_symbolLoader->x(), (h - iconH) / 2);
    // A 30 x 20 icon beside a 40 x 32 text puts the icon at y = 6 and the text at (32, 0).
    _numberText->SetPosition(iconW > 0 ? iconW + 2 : 0, (h - textH) / 2);
    SetAlpha(1);
    currPath = &path;
    if (!Place({0, 0})) return;
    EmitManager::inst().view->AddChild(shared_from_this());
    startTime = orvel::Time::time();
    // A widget reused while still running would otherwise be ticked by two timers.
    if (timer_) ui::Timers::Remove(timer_);
    timer_ = ui::Timers::AddUpdate([this](double) { Tick(); }, weak_from_this());
}

bool EmitComponent::Place(orvel::Vector2 offset) {
    orvel::Camera* cam = orvel::Camera::main();
    if (!cam) {
        Cancel();
        return false;
    }
    orvel::Vector3 screen = cam->WorldToScreenPoint(_ownerPos + orvel::Vector3(0, OFFSET_ADDITION, 0));
    orvel::Vector2 root = ui::Root::Instance().ScreenToRoot({screen.x, screen.y});
    orvel::Vector2 at = EmitManager::inst().view->RootToLocal(root);
    // Numbers of owners on the left half mirror their path so that they fly outward.
    float f = IsFlip && screen.x < float(cam->pixelWidth() / 2) ? -1.0f : 1.0f;
    SetPosition(std::round(at.x + offset.x * f), std::round(at.y + offset.y));
    return true;
}

void EmitComponent::Tick() {
    if (!currPath) return;
    // Elapsed time picks the node, so a slow frame skips nodes instead of lengthening the
    // animation.
    auto k = size_t(std::max(0.0, (orvel::Time::time() - startTime) / emit::kFrameTime));
    if (k < currPath->size()) {
        const EmitPathNode& node = (*currPath)[k];
        // A failed Place has already cancelled the widget.
        if (!Place(node.xy)) return;
        SetScale(node.scaleX, node.scaleY);
        SetAlpha(node.alpha);
        return;
    }
    Cancel();  // finished: the same steps as a cancel
}

void EmitComponent::Cancel() {
    _owner.Reset();
    currPath = nullptr;
    if (timer_) ui::Timers::Remove(timer_);
    timer_ = 0;
    if (parent()) RemoveFromParent();
}

EmitManager& EmitManager::inst() {
    return orvel::Engine::Current().Statics<EmitManager>();
}

EmitManager::EmitManager() {
    view = std::make_shared<ui::Component>();
    view->SetName("EmitLayer");
    view->SetBatching(true);
    view->SetTouchable(false);
    ui::Root::Instance().AddChildAt(view, 0);
    for (int i = 0; i < kWidgets; ++i) _componentPool.push_back(std::make_shared<EmitComponent>());
}

void EmitManager::Emit(orvel::Transform* owner, int64_t hurt, int orbit, const std::optional<std::string>& fontUrl,
                       const std::optional<std::string>& symbolUrl) {
    if (!owner || !fontUrl || !symbolUrl) return;
    // The front widget is the one handed out longest ago; when all are busy, its number gives way
    // to the new one.
    auto widget = _componentPool.front();
    _componentPool.pop_front();
    _componentPool.push_back(widget);
    widget->SetHurt(owner, hurt, orbit, *fontUrl, *symbolUrl);
}
