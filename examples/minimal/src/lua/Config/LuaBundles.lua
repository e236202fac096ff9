-- Script bundles beyond the fixed ones.
LuaBundles = { "lua/lua_logic.orvel3d" }
