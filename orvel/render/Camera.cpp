/*
 * Once per frame, in the late update, the enabled cameras render in order of depth, each to its
 * own texture or the screen. A camera clears its canvas, calls the shared scene painter and passes
 * the picture through the active image effects on its object. The list of cameras and the painter
 * live in the engine's statics, and enabling the first camera installs the frame hook. Conversions
 * between world, viewport and screen points go through a View, which reads pose and size once.
 */
#include "orvel/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/render/Graphics.h"
#include "orvel/render/ImageEffect.h"

namespace orvel {
namespace {

struct CameraState {
    std::vector<Ref<Camera>> enabled;  // in the order they were enabled
    ScenePainter painter;
    uint64_t renderHook = 0;
};

CameraState& State() { return Engine::Current().Statics<CameraState>(); }

// The loop runs over a copy of the list, so a camera enabled during rendering waits for the next
// frame.
void RenderAll() {
    for (Camera* c : Camera::allCameras()) c->Render();
}

}  // namespace

namespace {
// The lower limit of 1 keeps a screen without size from causing a division by zero in the aspect
// and in the conversions.
int ScreenSide(int side) { return std::clamp(side, 1, RenderTexture::kMaxSize); }
}  // namespace

int Camera::pixelWidth() const { return targetTexture ? targetTexture->width() : ScreenSide(Screen::width()); }
int Camera::pixelHeight() const { return targetTexture ? targetTexture->height() : ScreenSide(Screen::height()); }
float Camera::aspect() const { return float(pixelWidth()) / float(pixelHeight()); }

// What one conversion needs, read once: the pose walks the hierarchy, the size asks the screen.
struct Camera::View {
    Vector3 position;
    Quaternion rotation;
    float width, height;
    bool orthographic;
    // A 90 degree field of view gives tan(45°) = 1, so at depth 5 the view reaches 5 units up and
    // down.
    float halfHeight;  // orthographic: in world units; perspective: per unit of depth

    explicit View(const Camera& c)
        : position(c.transform().position()),
          rotation(c.transform().rotation()),
          orthographic(c.orthographic),
          halfHeight(c.orthographic ? c.orthographicSize : std::tan(glm::radians(c.fieldOfView) / 2)) {
        if (c.targetTexture) {
            width = float(c.targetTexture->width()), height = float(c.targetTexture->height());
        } else {
            Resolution screen = Screen::currentResolution();
            width = float(ScreenSide(screen.width)), height = float(ScreenSide(screen.height));
        }
    }

    // The conjugate of a unit quaternion is its inverse, so this turns the point into camera
    // space. With a 90 degree view and a square target, local (1, 0, 2) has half sizes of 2 and
    // lands at (0.75, 0.5, 2). The depth keeps its sign, and a negative z marks a point behind the
    // camera.
    Vector3 ToViewport(const Vector3& world) const {
        Vector3 local = glm::conjugate(rotation) * (world - position);
        float hh = orthographic ? halfHeight : halfHeight * local.z;
        float hw = hh * width / height;
        // A point in the camera's plane has no projection; it maps to the centre line.
        float x = hw != 0 ? local.x / hw : 0;
        float y = hh != 0 ? local.y / hh : 0;
        return Vector3((x + 1) / 2, (y + 1) / 2, local.z);
    }
    // The reverse of ToViewport, with viewport.z as the depth in world units. In perspective,
    // depth 0 shrinks the view to a point, so any x and y give the camera's position.
    Vector3 FromViewport(const Vector3& viewport) const {
        float hh = orthographic ? halfHeight : halfHeight * viewport.z;
        float hw = hh * width / height;
        return position + rotation * Vector3((viewport.x * 2 - 1) * hw, (viewport.y * 2 - 1) * hh, viewport.z);
    }
};

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const { return View(*this).ToViewport(world); }
Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const { return View(*this).FromViewport(viewport); }

// Only x and y are scaled to pixels: 0.75 on a target 800 wide is 600. The z stays a depth in
// world units, which ScreenToWorldPoint expects back.
Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    View view(*this);
    Vector3 v = view.ToViewport(world);
    return Vector3(v.x * view.width, v.y * view.height, v.z);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    View view(*this);
    return view.FromViewport(Vector3(screen.x / view.width, screen.y / view.height, screen.z));
}

// The ray starts on the near plane, not at the camera. Orthographic rays all run along the
// camera's forward axis; perspective rays run away from its position, which needs a nearClipPlane
// other than 0, or the two points would coincide.
Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
    View view(*this);
    Vector3 nearPoint = view.FromViewport(Vector3(viewport.x, viewport.y, nearClipPlane));
    if (orthographic) return Ray(nearPoint, view.rotation * Vector3(0, 0, 1));
    return Ray(nearPoint, nearPoint - view.position);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
    View view(*this);
    Vector3 nearPoint = view.FromViewport(Vector3(screen.x / view.width, screen.y / view.height, nearClipPlane));
    if (orthographic) return Ray(nearPoint, view.rotation * Vector3(0, 0, 1));
    return Ray(nearPoint, nearPoint - view.position);
}

// Without active effects the scene is painted straight into the target. With effects it goes into
// a temporary image of the same size, and only the last effect writes the target.
void Camera::Render() {
    RenderTexture& target = targetTexture ? *targetTexture : Graphics::screen();
    std::vector<ImageEffect*> effects;
    for (ImageEffect* e : gameObject().GetComponents<ImageEffect>())
        if (e->isActiveAndEnabled()) effects.push_back(e);
    for (ImageEffect* e : effects) e->OnPreRender();

    RenderTexturePtr image = effects.empty() ? nullptr : RenderTexture::GetTemporary(target.width(), target.height(), 24);
    RenderTexture& canvas = image ? *image : target;
    // The other clear flags keep what the target already shows. A temporary image starts without
    // it, so it is copied in before painting.
    if (clearFlags == CameraClearFlags::Skybox || clearFlags == CameraClearFlags::SolidColor) canvas.Clear(backgroundColor);
    else if (image) image->CopyFrom(target);
    if (auto& painter = State().painter) painter(*this, canvas);

    // Each effect reads the previous image; the last one writes the target.
    RenderTexturePtr source = image;
    for (size_t i = 0; i < effects.size(); ++i) {
        // With two effects the picture goes from the first image to a second temporary one and
        // from there to the target.
        bool last = i + 1 == effects.size();
        RenderTexturePtr next = last ? nullptr : RenderTexture::GetTemporary(target.width(), target.height(), 24);
        RenderTexture& destination = last ? target : *next;
        // An effect may have been switched off since the list was made, by an OnPreRender or an
        // earlier effect. Copying in its place keeps the chain whole, so the picture still reaches
        // the target.
        if (effects[i]->isActiveAndEnabled()) effects[i]->OnRenderImage(*source, destination);
        else destination.CopyFrom(*source);
        // The image just read goes back to the pool before the next round, so the chain holds at
        // most two temporary images at a time.
        RenderTexture::ReleaseTemporary(source);
        source = next;
    }
}

// Among several tagged cameras the one enabled earliest wins; depth plays no part.
Camera* Camera::main() {
    for (auto& ref : State().enabled)
        if (Camera* c = ref.Get(); c && c->isActiveAndEnabled() && c->gameObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (auto& ref : State().enabled)
        if (Camera* c = ref.Get(); c && c->isActiveAndEnabled()) out.push_back(c);
    // Lower depths render first, so higher ones draw over them on a shared target. The stable sort
    // keeps cameras of equal depth in the order they were enabled.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

void Camera::SetScenePainter(ScenePainter painter) { State().painter = std::move(painter); }

void Camera::OnEnable() {
    auto& s = State();
    // Removing an earlier entry keeps each camera in the list once and moves it to the end when it
    // is enabled again; refs to destroyed cameras are dropped on the way.
    std::erase_if(s.enabled, [this](const Ref<Camera>& r) { return !r || r.Get() == this; });
    s.enabled.emplace_back(this);
    // A hook id of 0 means none is installed yet, so one hook serves all cameras and they are not
    // rendered twice a frame.
    if (!s.renderHook) s.renderHook = Engine::Current().AddFrameHook(FramePhase::LateUpdate, RenderAll);
}

void Camera::OnDisable() {
    std::erase_if(State().enabled, [this](const Ref<Camera>& r) { return !r || r.Get() == this; });
}

void Camera::RegisterType() {
    ComponentTypes::Register<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("depth", &Camera::depth)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field(FieldInfo{"clearFlags", FieldKind::Int,
                         [](const Component& c) { return FieldValue(int64_t(static_cast<const Camera&>(c).clearFlags)); },
                         [](Component& c, const FieldValue& v) {
                             int64_t n = std::get<int64_t>(v);
                             // Content may hold any integer. Values outside 1 to 4 fall back to
                             // Skybox, so 7 does not become an enum value without a name.
                             static_cast<Camera&>(c).clearFlags = n >= 1 && n <= 4 ? CameraClearFlags(n) : CameraClearFlags::Skybox;
                         }});
}

}  // namespace orvel
