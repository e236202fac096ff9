// Script glue of the world's movement classes: MoveCtrl (+ its corner buffer), NavUtils,
// PlayerCtrl, PlayerCtrl2, DoorCtrl, and the engine's navigation agent they hand out.
#include <algorithm>
#include <optional>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/nav/NavMeshAgent.h"
#include "shell/world/DoorCtrl.h"
#include "shell/world/MoveCtrl.h"
#include "shell/world/NavUtils.h"
#include "shell/world/PlayerCtrl.h"
#include "shell/world/PlayerCtrl2.h"

namespace {

using orvel::NavMeshAgent;
using orvel::Vector3;

// ---- the corner buffer: 100 entries, indexed from 0 as the scripts' arrays are ----------
int CornerLength(CornerBuffer&) { return CornerBuffer::kSize; }
// Serves both the [] indexer and Get. The range is tested while i is still signed, because a
// negative index cast to size_t would become huge. Indices 0 to 99 yield an entry; -1 and 100
// yield an empty optional.
std::optional<Vector3> CornerGet(CornerBuffer& b, int i) {
    if (i < 0 || i >= CornerBuffer::kSize) return std::nullopt;
    return b.items[size_t(i)];
}
// Copies the first n entries. Clamping keeps begin() + n inside the buffer: n = -5 gives an empty
// vector, and n = 250 gives all 100 entries.
std::vector<Vector3> CornerToTable(CornerBuffer& b, int n) {
    n = std::clamp(n, 0, CornerBuffer::kSize);
    return std::vector<Vector3>(b.items.begin(), b.items.begin() + n);
}

// ---- MoveCtrl ----------------------------------------------------------------------------
bool MoveTo2(MoveCtrl& m, Vector3 to, Vector3 from) { return m.MoveTo(to, from); }
// Shares the script name MoveTo with the wrapper above; the two differ by the trailing offset,
// which the shorter form leaves to MoveCtrl::MoveTo.
bool MoveTo3(MoveCtrl& m, Vector3 to, Vector3 from, float offset) { return m.MoveTo(to, from, offset); }
std::optional<std::vector<Vector3>> GetPath(MoveCtrl& m) { return m.GetPath(); }

// The field holds a Lua value of whatever kind the script stored, so it is pushed by hand. The box
// must resolve before the cast; a failure of either ends in luaL_error, which does not return, so
// m is non-null below it.
int GetData(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    auto* m = b && b->Resolve() ? static_cast<MoveCtrl*>(lua::CastBox(b, &lua::ClassOf<MoveCtrl>())) : nullptr;
    if (!m) return luaL_error(L, "MoveCtrl.data: the MoveCtrl is gone");
    m->data.Push(L);
    return 1;
}
// Runs the same check as GetData before touching the field, then keeps the value at stack index 2
// as a reference. It leaves no result for the script.
int SetData(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    auto* m = b && b->Resolve() ? static_cast<MoveCtrl*>(lua::CastBox(b, &lua::ClassOf<MoveCtrl>())) : nullptr;
    if (!m) return luaL_error(L, "MoveCtrl.data: the MoveCtrl is gone");
    m->data = lua::ValueRef::FromStack(L, 2);
    return 0;
}

// ---- NavUtils ----------------------------------------------------------------------------
// NavUtils.CheckPoint(point [, areas]) -> found, point
int CheckPoint(lua_State* L) {
    // This local is pushed again after the call, so the script receives whatever CheckPoint left
    // in it. A point is returned even when found is false, so callers must test the first result.
    Vector3 point = lua::Stack<Vector3>::Get(L, 1);
    // An omitted argument and an explicit nil both become -1, a mask with every bit set. Any other
    // value that is not an integer raises a Lua error.
    int areas = lua_isnoneornil(L, 2) ? -1 : int(luaL_checkinteger(L, 2));
    bool found = NavUtils::CheckPoint(point, areas);
    lua_pushboolean(L, found);
    lua::Stack<Vector3>::Push(L, point);
    return 2;
}
// The three CalculatePath forms share one script name: this one takes two points, PathOver adds an
// area mask, and PathOfAgent has an agent in first place.
std::optional<std::vector<Vector3>> PathBetween(Vector3 src, Vector3 target) { return NavUtils::CalculatePath(src, target); }
std::optional<std::vector<Vector3>> PathOver(Vector3 src, Vector3 target, int areas) {
    return NavUtils::CalculatePath(src, target, areas);
}
// Takes the agent as a pointer and passes it on without dereferencing it here.
std::optional<std::vector<Vector3>> PathOfAgent(NavMeshAgent* agent, Vector3 target) {
    return NavUtils::CalculatePath(agent, target);
}

// ---- the engine's agent --------------------------------------------------------------------
bool AgentOnMesh(NavMeshAgent& a) { return a.isOnNavMesh(); }
bool AgentHasPath(NavMeshAgent& a) { return a.hasPath(); }
bool AgentPending(NavMeshAgent& a) { return a.pathPending(); }
float AgentRemaining(NavMeshAgent& a) { return a.remainingDistance(); }
bool AgentStopped(NavMeshAgent& a) { return a.isStopped(); }
// Gives isStopped its writable side: assigning true calls Stop(), and assigning false calls
// Resume().
void AgentSetStopped(NavMeshAgent& a, bool stopped) { stopped ? a.Stop() : a.Resume(); }
bool AgentSetDestination(NavMeshAgent& a, Vector3 target) { return a.SetDestination(target); }
void AgentResetPath(NavMeshAgent& a) { a.ResetPath(); }
bool AgentWarp(NavMeshAgent& a, Vector3 at) { return a.Warp(at); }

bool IsRun1(PlayerCtrl& p) { return p.isRun(); }
void SetIsRun1(PlayerCtrl& p, bool v) { p.SetIsRun(v); }
bool IsRun2(PlayerCtrl2& p) { return p.isRun(); }
// Goes through SetIsRun and not straight to the flag, because for PlayerCtrl2 a change must also
// reach the animator's "IsRun".
void SetIsRun2(PlayerCtrl2& p, bool v) { p.SetIsRun(v); }

}  // namespace

void LuaExport_World(lua_State* L) {
    // Length and # both report the fixed capacity of 100, not how many entries hold corners. Valid
    // indices are 0 to 99, so a loop from 1 to # would miss entry 0 and end on an index that has
    // no entry.
    lua::Class<CornerBuffer>(L, "Vector3Array")
        .Property<&CornerLength>("Length")
        .Meta<&CornerLength>("__len")
        .Indexer<&CornerGet>()
        .Method<&CornerGet>("Get")
        .Method<&CornerToTable>("ToTable")
        .Register();

    // Speed, stoppingDistance and areaMask are bound as plain fields; of the properties, isStopped
    // alone has a setter.
    lua::Class<NavMeshAgent>(L, "OrvelEngine.NavMeshAgent")
        .Base<orvel::Component>()
        .Field<&NavMeshAgent::speed>("speed")
        .Field<&NavMeshAgent::stoppingDistance>("stoppingDistance")
        .Field<&NavMeshAgent::areaMask>("areaMask")
        .Property<&AgentOnMesh>("isOnNavMesh")
        .Property<&AgentHasPath>("hasPath")
        .Property<&AgentPending>("pathPending")
        .Property<&AgentRemaining>("remainingDistance")
        .Property<&AgentStopped, &AgentSetStopped>("isStopped")
        .Method<&AgentSetDestination>("SetDestination")
        .Method<&AgentResetPath>("ResetPath")
        .Method<&AgentWarp>("Warp")
        .Register();

    lua::Class<MoveCtrl>(L, "MoveCtrl")
        .Base<orvel::Component>()
        .Field<&MoveCtrl::objId>("objId")
        .RawProperty("data", GetData, SetData)
        .Field<&MoveCtrl::offsetDistance>("offsetDistance")
        .Field<&MoveCtrl::isSelf>("isSelf")
        .Field<&MoveCtrl::angle>("angle")
        .Field<&MoveCtrl::joyDown>("joyDown")
        .Field<&MoveCtrl::joyMoveDir>("joyMoveDir")
        .Method<&MoveCtrl::SetJoystick>("SetJoystick")
        .Method<&MoveTo2>("MoveTo")
        .Method<&MoveTo3>("MoveTo")
        .Method<&MoveCtrl::StopMove>("StopMove")
        .Method<&MoveCtrl::CrossHit>("CrossHit")
        .Method<&GetPath>("GetPath")
        .Register();

    // Scripts set layerMask through SetLayerMask, not by writing to a variable directly.
    lua::Class<NavUtils>(L, "NavUtils")
        .New<>()
        .StaticProperty<&NavUtils::layerMask, &NavUtils::SetLayerMask>("layerMask")
        .Raw("CheckPoint", CheckPoint)
        .Static<&PathBetween>("CalculatePath")
        .Static<&PathOver>("CalculatePath")
        .Static<&PathOfAgent>("CalculatePath")
        .Register();

    // The agent and _animator references are not exposed. CrossHit is bound here but not on
    // PlayerCtrl2, which declares no such method.
    lua::Class<PlayerCtrl>(L, "PlayerCtrl")
        .Base<orvel::Component>()
        .Field<&PlayerCtrl::joystick_down>("joystick_down")
        .Field<&PlayerCtrl::joystick_angl>("joystick_angl")
        .Field<&PlayerCtrl::moveSpeed>("moveSpeed")
        .Property<&IsRun1, &SetIsRun1>("isRun")
        .Method<&PlayerCtrl::CrossHit>("CrossHit")
        .Register();
    lua::Class<PlayerCtrl2>(L, "PlayerCtrl2")
        .Base<orvel::Component>()
        .Field<&PlayerCtrl2::joystick_down>("joystick_down")
        .Field<&PlayerCtrl2::joystick_angl>("joystick_angl")
        .Field<&PlayerCtrl2::moveSpeed>("moveSpeed")
        .Property<&IsRun2, &SetIsRun2>("isRun")
        .Register();
    // Adds no members of its own; scripts get what Component offers.
    lua::Class<DoorCtrl>(L, "DoorCtrl").Base<orvel::Component>().Register();
}
