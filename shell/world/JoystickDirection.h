#pragma once
// What a joystick angle means in the world: directions relative to the camera in use
// (MainCamera::camera), shared by the movement controller and the standalone controllers.
//
// Angles are the joystick's: degrees with the screen's y axis pointing down, so 0 = pushed
// right, +90 = down, -90 = up, ±180 = left. Up on the stick is the camera's forward, flattened
// onto the ground (not renormalised, so a steep camera gives a short vector); right is the
// camera's right as it is.
#include "orvel/Math.h"

// (F.x, 0, F.z) · cos θ + R · sin θ with θ = angle + 90°, F and R the camera's forward and
// right; zero when there is no camera.
orvel::Vector3 JoystickDirection(float angle);
// The same with y forced to 0.
orvel::Vector3 FlatJoystickDirection(float angle);
// v / |v|, or zero for a zero vector (never NaN).
orvel::Vector3 SafeNormalized(const orvel::Vector3& v);
