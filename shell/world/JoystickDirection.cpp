/*
 * Converts a stick angle into a world direction by mixing the camera's forward and right vectors.
 */
#include "shell/world/JoystickDirection.h"

#include <cmath>

#include "orvel/GameObject.h"
#include "orvel/render/Camera.h"
#include "shell/camera/MainCamera.h"

orvel::Vector3 JoystickDirection(float angle) {
    orvel::Camera* camera = MainCamera::camera();
    if (!camera) return orvel::Vector3(0);
    const orvel::Transform& t = camera->transform();
    orvel::Vector3 f = t.forward(), r = t.right();
    // The 90 degree shift makes -90 (up) give θ = 0, pure forward, and 0 give θ = 90°, pure right.
    double theta = (double(angle) + 90) * (M_PI / 180);
    return orvel::Vector3(f.x, 0, f.z) * float(std::cos(theta)) + r * float(std::sin(theta));
}

orvel::Vector3 FlatJoystickDirection(float angle) {
    orvel::Vector3 d = JoystickDirection(angle);
    d.y = 0;
    return d;
}

orvel::Vector3 SafeNormalized(const orvel::Vector3& v) {
    float n = glm::length(v);
    // NaN fails the first test and infinity the second.
    return n > 0 && std::isfinite(n) ? v / n : orvel::Vector3(0);
}
