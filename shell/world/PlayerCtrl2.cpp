/*
 * Walks the object by moving its transform directly while the stick is held. The agent is only
 * read, to decide when running ends once the stick is released.
 */
#include "shell/world/PlayerCtrl2.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"
#include "orvel/anim/Animator.h"
#include "orvel/nav/NavMeshAgent.h"
#include "shell/world/JoystickDirection.h"

void PlayerCtrl2::OnStart() {
    agent = gameObject().GetComponent<orvel::NavMeshAgent>();
    _animator = gameObject().GetComponentInChildren<orvel::Animator>();
}

void PlayerCtrl2::SetIsRun(bool run) {
    // Returning early keeps the animator from being set again on each frame.
    if (run == _isRun) return;
    _isRun = run;
    if (orvel::Animator* a = _animator.Get()) a->SetBool("IsRun", run);
}

void PlayerCtrl2::OnUpdate() {
    if (joystick_down) {
        SetIsRun(true);
        orvel::Vector3 d = FlatJoystickDirection(joystick_angl);
        orvel::Transform& t = transform();
        if (d != orvel::Vector3(0)) t.LookAt(t.position() + d);
        // Normalising keeps the speed equal at all camera tilts: 10 units/s over 0.02 s gives 0.2.
        t.Translate(SafeNormalized(d) * moveSpeed * float(orvel::Time::deltaTime()), true);
        return;
    }
    orvel::NavMeshAgent* a = agent.Get();
    // A run flag set from outside during an agent's move survives until 0.1 units remain.
    if (!a || (!a->pathPending() && a->remainingDistance() <= 0.1f)) SetIsRun(false);
}

void PlayerCtrl2::RegisterType() {
    orvel::ComponentTypes::Register<PlayerCtrl2>("PlayerCtrl2")
        .Field("joystick_down", &PlayerCtrl2::joystick_down)
        .Field("joystick_angl", &PlayerCtrl2::joystick_angl)
        .Field("moveSpeed", &PlayerCtrl2::moveSpeed);
}
