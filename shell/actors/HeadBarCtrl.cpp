/*
 * Places one container per actor in a shared UI layer and moves it every late update. OnCreate
 * makes the layer when needed and adds the container, OnLateUpdate projects the anchor through the
 * main camera into layer coordinates, and OnDestroy takes the container out again. The layer
 * belongs to the engine's statics, so it outlives the bars in it.
 */
#include "shell/actors/HeadBarCtrl.h"

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/render/Camera.h"
#include "shell/camera/MainCamera.h"
#include "ui/Stage.h"

namespace {
struct HeadBarLayer {
    std::shared_ptr<ui::Component> view;
};
HeadBarLayer& Shared() { return orvel::Engine::Current().Statics<HeadBarLayer>(); }
}  // namespace

std::shared_ptr<ui::Component> HeadBarCtrl::viewLayer() {
    if (!orvel::Engine::HasCurrent()) return nullptr;
    return Shared().view;
}

// Layer 33 gives 33 & 31 = 1 and so mask 2, the same as layer 1. Set the layer through this
// method, or the mask falls out of step.
void HeadBarCtrl::SetLayer(int layer) {
    _layer = layer;
    // As the shift of a 32-bit int, which keeps only the low five bits of the count.
    _layerMask = int(1u << (uint32_t(layer) & 31u));
}

void HeadBarCtrl::OnCreate() {
    auto& shared = Shared().view;
    // A layer that was disposed elsewhere is replaced, so a new bar does not join a dead one.
    if (!shared || shared->isDisposed()) {
        shared = std::make_shared<ui::Component>();
        shared->SetName("HeadBarLayer");
        shared->SetBatching(true);
        shared->SetSortingOrder(-1);
        shared->SetTouchable(false);
        ui::Root::Instance().AddChildAt(shared, 0);
    }
    ui = std::make_shared<ui::Component>();
    ui->SetName(gameObject().name());
    shared->AddChild(ui);
}

void HeadBarCtrl::OnEnable() {
    // Shown at once; the next OnLateUpdate hides it again if the camera's culling mask lacks the
    // bar's layer.
    if (ui) ui->SetVisible(true);
}

void HeadBarCtrl::OnDisable() {
    if (ui) ui->SetVisible(false);
}

void HeadBarCtrl::OnDestroy() {
    if (!ui) return;
    // Removed before it is disposed, so the layer keeps no disposed child.
    if (auto& shared = Shared().view) shared->RemoveChild(ui.get());
    ui->Dispose();
    ui.reset();
}

void HeadBarCtrl::OnLateUpdate() {
    orvel::Camera* cam = MainCamera::camera();
    auto& layer = Shared().view;
    if (!cam || !ui || !layer) return;
    // The offset goes through the actor's transform, so it turns and scales with the actor.
    orvel::Vector3 anchor = transform().TransformPoint(_offset);
    orvel::Vector3 screen = cam->WorldToScreenPoint(anchor);
    // Screen pixels become root and then layer coordinates, because the container is positioned
    // relative to its parent layer.
    orvel::Vector2 local = layer->RootToLocal(ui::Root::Instance().ScreenToRoot({screen.x, screen.y}));
    ui->SetPosition(local.x, local.y);
    bool visible = (uint32_t(cam->cullingMask) & uint32_t(_layerMask)) != 0;
    if (ui->visible() != visible) ui->SetVisible(visible);
}

void HeadBarCtrl::RegisterType() {
    using orvel::FieldInfo, orvel::FieldKind, orvel::FieldValue;
    orvel::ComponentTypes::Register<HeadBarCtrl>("HeadBarCtrl")
        .Field(FieldInfo{"nameHeight", FieldKind::Float,
                         [](const orvel::Component& c) { return FieldValue(double(static_cast<const HeadBarCtrl&>(c).nameHeight())); },
                         [](orvel::Component& c, const FieldValue& v) {
                             static_cast<HeadBarCtrl&>(c).SetNameHeight(float(std::get<double>(v)));
                         },
                         -3.4e38, 3.4e38})
        .Field(FieldInfo{"layer", FieldKind::Int,
                         [](const orvel::Component& c) { return FieldValue(int64_t(static_cast<const HeadBarCtrl&>(c).layer())); },
                         [](orvel::Component& c, const FieldValue& v) {
                             static_cast<HeadBarCtrl&>(c).SetLayer(int(std::get<int64_t>(v)));
                         },
                         -2147483648.0, 2147483647.0});
}
