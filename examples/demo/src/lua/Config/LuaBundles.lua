-- Script bundles beyond the fixed ones, opened before Main.lua runs.
LuaBundles = {
    "lua/lua_logic.orvel3d",
}
