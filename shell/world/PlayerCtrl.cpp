/*
 * Copies the held state of the joystick into isRun on each update and can probe the mesh along the
 * stick's direction.
 */
#include "shell/world/PlayerCtrl.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/anim/Animator.h"
#include "orvel/nav/NavMesh.h"
#include "orvel/nav/NavMeshAgent.h"
#include "shell/world/JoystickDirection.h"

void PlayerCtrl::OnStart() {
    agent = gameObject().GetComponentInChildren<orvel::NavMeshAgent>(true);
    _animator = gameObject().GetComponentInChildren<orvel::Animator>();
}

// A value assigned to isRun from outside lasts only until the next update.
void PlayerCtrl::OnUpdate() { SetIsRun(joystick_down); }

orvel::Vector3 PlayerCtrl::CrossHit(float joystick_angl) {
    orvel::Vector3 d = FlatJoystickDirection(joystick_angl);
    orvel::Vector3 from = transform().position();
    orvel::NavMeshHit hit;
    // The direction is not normalised, so when the camera's tilt shortens it to 0.5 the probe
    // reaches 500 units.
    orvel::NavMesh::Raycast(from, from + d * 1000.0f, hit, orvel::NavMesh::AllAreas);
    return hit.position;
}

void PlayerCtrl::RegisterType() {
    orvel::ComponentTypes::Register<PlayerCtrl>("PlayerCtrl")
        .Field("joystick_down", &PlayerCtrl::joystick_down)
        .Field("joystick_angl", &PlayerCtrl::joystick_angl)
        .Field("moveSpeed", &PlayerCtrl::moveSpeed);
}
