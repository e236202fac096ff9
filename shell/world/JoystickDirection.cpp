#include "shell/world/JoystickDirection.h"

#include <cmath>

#include "orvel/GameObject.h"

// The camera rig is not in the build yet: without a camera in use there is no direction.
orvel::Vector3 JoystickDirection(float angle) { return orvel::Vector3(0); }

orvel::Vector3 FlatJoystickDirection(float angle) {
    orvel::Vector3 d = JoystickDirection(angle);
    d.y = 0;
    return d;
}

orvel::Vector3 SafeNormalized(const orvel::Vector3& v) {
    float n = glm::length(v);
    return n > 0 && std::isfinite(n) ? v / n : orvel::Vector3(0);
}
