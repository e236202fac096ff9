/*
 * Turns touches on a pad into drag deltas and taps on the 3D world. FingerDrag follows the finger
 * and calls back here: deltas are passed on as events, and a short enough touch goes to OnTap,
 * which casts a ray from the main camera and reports terrain or an object.
 */
#include "shell/widgets/TouchPadExtension.h"

#include "orvel/Application.h"
#include "orvel/GameObject.h"
#include "orvel/physics/Collider.h"
#include "orvel/physics/Physics.h"
#include "orvel/render/Camera.h"
#include "shell/camera/MainCamera.h"
#include "shell/world/MoveCtrl.h"

void TouchPadExtension::ConstructFromXML(const ui::XmlNode& xml) {
    onHitTerrain();
    onHitObj();
    onChangeX();
    onChangeY();
    ui::Component::ConstructFromXML(xml);
    drag_.onDeltaX = [this](float dx) { onChangeX().Call(dx, this); };
    drag_.onDeltaY = [this](float dy) { onChangeY().Call(dy, this); };
    drag_.onEnd = [this](const ui::TouchInfo& touch, double held) {
        // Only the holding time is tested here, not how far the finger moved.
        if (held <= kTapSeconds) OnTap(touch);
    };
    TouchBegan().Subscribe(this, [this](ui::EventContext& context) { drag_.Begin(context, weak_from_this()); });
    layerMask = orvel::LayerMask::GetMask({"terrain", "actor"});
    terrainLayer = orvel::LayerMask::NameToLayer("terrain");
}

// On a screen 1080 high, a touch at y 100 becomes 980. No camera or no hit raises nothing.
void TouchPadExtension::OnTap(const ui::TouchInfo& touch) {
    orvel::Camera* camera = MainCamera::camera();
    if (!camera) return;
    // Stage positions count from the top left; the camera's screen from the bottom left.
    orvel::Vector3 screen{touch.x, float(orvel::Screen::height()) - touch.y, 0};
    orvel::RaycastHit hit;
    if (!orvel::Physics::Raycast(camera->ScreenPointToRay(screen), hit, kPickDistance, layerMask)) return;
    orvel::Collider* collider = hit.collider.Get();
    if (!collider) return;
    orvel::GameObject& object = collider->gameObject();
    if (object.layer() == terrainLayer) {
        onHitTerrain().Call(hit.point, this);
        return;
    }
    // An object without a MoveCtrl of its own is ignored.
    if (auto* move = object.GetComponent<MoveCtrl>()) onHitObj().Call(move->objId, this);
}
