// Script glue of GameUIPackages: UI.AddPackage(path) returns the package's name, or nil (logged).
#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "shell/resources/GameUIPackages.h"
#include "ui/Package.h"

namespace {

struct GameUI {};

std::optional<std::string> AddPackage(const std::string& path) {
    auto package = GameUIPackages::Add(path);
    if (!package) return std::nullopt;
    return package->name();
}

}  // namespace

void LuaExport_GameUIPackages(lua_State* L) {
    // Registers the function in UI.Packages; the lines below copy it into UI itself, so that
    // scripts can call UI.AddPackage.
    lua::Class<GameUI>(L, "UI.Packages").Static<&AddPackage>("AddPackage").Register();
    lua_getglobal(L, "UI");
    lua_getfield(L, -1, "Packages");
    lua_getfield(L, -1, "AddPackage");
    // The stack holds UI, Packages, AddPackage, so -3 is UI. This call pops the function and the
    // next one the two tables.
    lua_setfield(L, -3, "AddPackage");
    lua_pop(L, 2);
}
