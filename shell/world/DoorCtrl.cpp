/*
 * Turns trigger callbacks into script calls that carry the door's objId first and the actor's
 * second. The MoveCtrl found on creation is the gate: without it no callback reports. Enter and
 * stay share triggerTime, so an enter also holds back the first stay report.
 */
#include "shell/world/DoorCtrl.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "orvel/physics/Collider.h"
#include "shell/script/ScriptUtil.h"
#include "shell/world/MoveCtrl.h"

void DoorCtrl::OnCreate() {
    moveCtrl = gameObject().GetComponent<MoveCtrl>();
    if (!moveCtrl)
        orvel::Log::Warning("DoorCtrl on \"" + gameObject().name() +
                            "\" has no MoveCtrl beside it: add one, its objId names the door; until then it reports nothing");
}

MoveCtrl* DoorCtrl::Actor(orvel::Collider& other) const {
    // Report dereferences moveCtrl without a test of its own, so this check must stay ahead of it.
    if (!moveCtrl) return nullptr;
    return other.gameObject().GetComponentInChildren<MoveCtrl>();
}

void DoorCtrl::Report(const char* function, MoveCtrl& actor) {
    ScriptUtil::CallMethod(MoveCtrl::_proxyName, function, {moveCtrl->objId, actor.objId});
}

void DoorCtrl::OnTriggerEnter(orvel::Collider& other) {
    MoveCtrl* actor = Actor(other);
    if (!actor) return;
    Report("OnTriggerEnter", *actor);
    triggerTime = orvel::Time::realtimeSinceStartup();
}

void DoorCtrl::OnTriggerStay(orvel::Collider& other) {
    double now = orvel::Time::realtimeSinceStartup();
    // After an enter at 10.0 s, a stay at 10.1 is dropped; one at 10.3 is reported and restarts
    // the interval. Colliders without a MoveCtrl do not restart it.
    if (now - triggerTime <= kStayInterval) return;
    MoveCtrl* actor = Actor(other);
    if (!actor) return;
    Report("OnTriggerStay", *actor);
    triggerTime = now;
}

void DoorCtrl::OnTriggerExit(orvel::Collider& other) {
    if (MoveCtrl* actor = Actor(other)) Report("OnTriggerExit", *actor);
}

void DoorCtrl::RegisterType() { orvel::ComponentTypes::Register<DoorCtrl>("DoorCtrl"); }
