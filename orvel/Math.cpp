/*
 * Builds rays with unit directions and converts between Euler degrees and quaternions, both ways
 * using the order Y * X * Z.
 */
#include "orvel/Math.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace orvel {

Ray::Ray(const Vector3& o, const Vector3& d) : origin(o) {
    float length = glm::length(d);
    // A zero vector has no direction, so it falls back to +Z instead of dividing by zero.
    direction = length > 0 ? d / length : Vector3(0, 0, 1);
}

Quaternion QuaternionFromEuler(const Vector3& degrees) {
    Vector3 r = glm::radians(degrees);
    Quaternion qx = glm::angleAxis(r.x, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(r.y, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(r.z, Vector3(0, 0, 1));
    return qy * qx * qz;
}

Vector3 EulerFromQuaternion(const Quaternion& q) {
    // Inverse of Y * X * Z.
    glm::mat3 m = glm::mat3_cast(q);
    float sx = -m[2][1];
    sx = glm::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Near x = ±90 degrees (beyond about 89.2) the Y and Z turns share an axis and only their
    // combination is known, so z is set to 0 and y takes it all.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    Vector3 d = glm::degrees(Vector3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        // -90 becomes 270. A tiny negative angle can round to exactly 360 here, which the next
        // test turns into 0.
        if (d[i] < 0) d[i] += 360;
        if (d[i] >= 360) d[i] -= 360;
    }
    return d;
}

}  // namespace orvel
