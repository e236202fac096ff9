// OrvelEngine.SceneManager, OrvelEngine.Physics and OrvelEngine.NavMesh for the scripts: scene
// switches, ray casts and mesh queries (the engine's world beyond objects).
#include <optional>
#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Scene.h"
#include "orvel/nav/NavMesh.h"
#include "orvel/physics/Collider.h"
#include "orvel/physics/Physics.h"

namespace {

bool LoadScene(const std::string& name) { return orvel::SceneManager::LoadScene(name); }
std::string ActiveSceneName() { return orvel::SceneManager::GetActiveScene().name(); }

// Physics.Raycast(origin, direction [, maxDistance [, layerMask]]) -> the hit point and the
// collider's object, or nil.
int Raycast(lua_State* L) {
    orvel::Vector3 origin = lua::Stack<orvel::Vector3>::Get(L, 1), direction = lua::Stack<orvel::Vector3>::Get(L, 2);
    float distance = lua_isnoneornil(L, 3) ? orvel::Physics::kInfinity : float(luaL_checknumber(L, 3));
    int mask = lua_isnoneornil(L, 4) ? orvel::Physics::kAllLayers : int(luaL_checkinteger(L, 4));
    orvel::RaycastHit hit;
    if (!orvel::Physics::Raycast(origin, direction, hit, distance, mask)) {
        lua_pushnil(L);
        return 1;
    }
    lua::Stack<orvel::Vector3>::Push(L, hit.point);
    lua::Stack<orvel::GameObject*>::Push(L, hit.collider ? &hit.collider->gameObject() : nullptr);
    return 2;
}

bool NavMeshLoaded() { return orvel::NavMesh::loaded(); }

}  // namespace

namespace lua {

void ExportWorldEngine(lua_State* L) {
    Class<orvel::SceneManager>(L, "OrvelEngine.SceneManager")
        .Static<&LoadScene>("LoadScene")
        .StaticProperty<&ActiveSceneName>("activeSceneName")
        .Register();
    Class<orvel::Physics>(L, "OrvelEngine.Physics").Raw("Raycast", Raycast).Register();
    Class<orvel::NavMesh>(L, "OrvelEngine.NavMesh").StaticProperty<&NavMeshLoaded>("loaded").Register();
}

}  // namespace lua
