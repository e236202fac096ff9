#pragma once
// Cameras: a view into the world with a perspective (or orthographic) projection, clip planes,
// a 32-bit culling mask of layers, a clear colour and an optional target render texture (else
// the screen). The projection is real: WorldToScreenPoint and ScreenPointToRay are what picking,
// head bars and joystick directions use. The camera looks along its node's forward axis (+z),
// screen pixels count from the bottom left.
//
// The designated main camera (Camera::main) is the first enabled camera tagged "MainCamera".
// Every frame, after the late updates, the enabled cameras render in order of depth: clear,
// paint the scene (a pluggable painter; none draws nothing), then run the image effects of the
// camera's object, each from the previous image into the next.
#include <functional>
#include <memory>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/render/RenderTexture.h"

namespace orvel {

class Camera;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// Draws what `camera` sees into `target` (the picture backend). Called for each camera render,
// after the clear and before the image effects.
using ScenePainter = std::function<void(Camera& camera, RenderTexture& target)>;

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height in world units
    int cullingMask = -1;        // bit n shows layer n; -1 shows all
    float depth = 0;             // render order: lower first
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
    RenderTexturePtr targetTexture;  // null: the screen

    // The size of what it renders into: its target texture, else the screen.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    // Screen point: x, y in pixels from the bottom left, z the distance in front of the camera.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    // Viewport point: x, y from 0 to 1 across the view, z as above.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    // From the near plane through the screen point, away from the camera.
    Ray ScreenPointToRay(const Vector3& screen) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;

    // Whether objects of `layer` (0..31) are drawn; other numbers are never drawn.
    bool ShowsLayer(int layer) const { return layer >= 0 && layer < 32 && (uint32_t(cullingMask) >> layer & 1u); }

    // Renders now into the target (the frame does this for every enabled camera).
    void Render();

    // The first enabled, active camera tagged "MainCamera"; null when none.
    static Camera* main();
    // Enabled, active cameras in render order.
    static std::vector<Camera*> allCameras();
    // The picture backend; empty: cameras only clear.
    static void SetScenePainter(ScenePainter painter);

    void OnEnable() override;
    void OnDisable() override;

    static void RegisterType();

private:
    struct View;
};

}  // namespace orvel
