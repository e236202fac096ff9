/*
 * Drives an actor through its navigation agent. MoveTo hands the agent a path, which OnUpdate
 * watches until it ends; SetJoystick stores a velocity, which OnFixedUpdate applies while joyDown
 * is set. Both switch the component on, and StopMove switches it off again.
 */
#include "shell/world/MoveCtrl.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Time.h"
#include "orvel/nav/NavMeshAgent.h"
#include "shell/script/ScriptUtil.h"
#include "shell/world/JoystickDirection.h"
#include "shell/world/NavUtils.h"

using orvel::NavMesh;
using orvel::NavMeshAgent;
using orvel::Vector3;

void MoveCtrl::OnCreate() {
    agent = gameObject().GetComponentInChildren<NavMeshAgent>(true);
    // Idle until the scripts move it.
    SetEnabled(false);
}

Vector3 MoveCtrl::GetMoveDir(float joystick_angl) const { return JoystickDirection(joystick_angl); }

void MoveCtrl::SetJoystick(bool isDown, float angle) {
    joyDown = isDown;
    this->angle = angle;
    SetEnabled(isDown);
    NavMeshAgent* a = agent.Get();
    // joyMoveDir is a velocity, fixed at this call: with an agent speed of 5 its length is 5, and
    // a step of 0.02 s moves 0.1 units. A turned camera or a new speed counts only from the next
    // call.
    joyMoveDir = SafeNormalized(GetMoveDir(angle)) * (a ? a->speed : 0.0f);
    // The stick takes over from a path move; that is no end of a move to report.
    if (a && a->hasPath()) a->Stop();
}

bool MoveCtrl::MoveTo(Vector3 toPos, Vector3 fromPos, float offsetDistance) {
    if (!gameObject().activeInHierarchy()) return false;
    if (!NavMesh::CalculatePath(fromPos, toPos, NavMesh::AllAreas, path)) {
        // CheckPoint snaps the by-value copies onto the mesh, so the caller's points stay as they
        // were and the snapped fromPos is also used for the placement below.
        if (!NavUtils::CheckPoint(toPos, NavMesh::AllAreas) || !NavUtils::CheckPoint(fromPos, NavMesh::AllAreas)) return false;
        if (!NavMesh::CalculatePath(fromPos, toPos, NavMesh::AllAreas, path)) return false;
    }
    if (!agent) agent = gameObject().GetComponent<NavMeshAgent>();
    NavMeshAgent* a = agent.Get();
    // Without an agent there is nothing to move; leave everything as it was.
    if (!a) return false;
    // Forgetting the last reported corner lets the new move report it again if it heads there too.
    _nextPos = Vector3(0);
    this->offsetDistance = std::abs(offsetDistance);
    SetEnabled(true);
    orvel::Transform& t = transform();
    if (!a->isOnNavMesh() || std::abs(t.position().y - fromPos.y) > 0.1f) t.SetPosition(fromPos);
    if (!a->enabled()) a->SetEnabled(true);           // enabling places it on the mesh
    else if (!a->isOnNavMesh()) a->Warp(t.position());  // an enabled agent off the mesh is placed anew
    a->SetPath(path);
    // SetJoystick or StopMove may have stopped the agent, and a new path alone need not set it
    // going.
    a->Resume();
    return true;
}

bool MoveCtrl::StopMove() {
    if (!gameObject().activeInHierarchy()) return false;
    if (NavMeshAgent* a = agent.Get()) {
        if (a->isOnNavMesh()) a->Stop();
        a->SetEnabled(false);
    }
    joyDown = false;
    SetEnabled(false);
    return true;
}

void MoveCtrl::Finish() {
    // Stopping comes before the report, so a script that starts the next move from OnStop does not
    // have it cancelled here.
    StopMove();
    ScriptUtil::CallMethod2(_proxyOnStop, {objId});
}

void MoveCtrl::OnUpdate() {
    if (joyDown) return;
    // A disabled agent ends the move (it is off the mesh too, which would otherwise wait forever).
    NavMeshAgent* a = agent.Get();
    if (!a || !a->enabled()) return Finish();
    if (!a->isOnNavMesh() || a->pathPending()) return;
    if (a->remainingDistance() <= offsetDistance || !a->hasPath()) return Finish();
    if (!isSelf) return;
    // The same buffer is refilled on each pass and shared with the scripts, so a script that keeps
    // corners for later needs a copy.
    numCorner = a->GetCornersNonAlloc(corners->items.data(), CornerBuffer::kSize);
    if (numCorner < 2) return;
    if (corners->items[1] != _nextPos) {
        _nextPos = corners->items[1];
        ScriptUtil::CallMethod2(_proxyMoveTo, {objId, _nextPos, corners->items[0], numCorner, corners});
    }
}

void MoveCtrl::OnFixedUpdate() {
    NavMeshAgent* a = agent.Get();
    if (!joyDown || !a || !a->isOnNavMesh()) return;
    orvel::Transform& t = transform();
    Vector3 target = t.position() + joyMoveDir;
    if (joyMoveDir != Vector3(0)) t.LookAt(target);
    a->Move(joyMoveDir * float(orvel::Time::fixedDeltaTime()));
}

Vector3 MoveCtrl::CrossHit(float joystick_angl) {
    Vector3 d = GetMoveDir(joystick_angl);
    // With d = (1, 0, 0) the ray ends 100 units along x and 40 up. A hit at x = 7 is returned as
    // 6.8, pulled back by 0.2 of d.
    Vector3 v = Vector3(d.x, 0.4f, d.z) * 100.0f;
    Vector3 from = transform().position();
    orvel::NavMeshHit hit;
    NavMesh::Raycast(from, from + v, hit, NavMesh::AllAreas);
    return hit.position - d * 0.2f;
}

std::optional<std::vector<Vector3>> MoveCtrl::GetPath() const {
    NavMeshAgent* a = agent.Get();
    if (!a || !a->hasPath()) return std::nullopt;
    return a->path().corners;
}

void MoveCtrl::OnDestroy() { ScriptUtil::CallMethod2(_proxyOnDestroy, {objId, data}); }

bool MoveCtrl::ReceiveMessage(std::string_view message, const std::any&) {
    // The spelling is part of the message's name and has to match the sender's exactly; other
    // messages return false as not handled.
    if (message != "DeSpwan") return false;
    DeSpwan();
    return true;
}

void MoveCtrl::RegisterType() {
    orvel::ComponentTypes::Register<MoveCtrl>("MoveCtrl")
        .Field("objId", &MoveCtrl::objId)
        .Field("offsetDistance", &MoveCtrl::offsetDistance)
        .Field("isSelf", &MoveCtrl::isSelf);
}
