// The platform classes' script glue, in one registration for the script host.
struct lua_State;

void LuaExport_MTAProxy(lua_State* L);        // MTAProxy_lua.cpp (+ MTAType)
void LuaExport_BugReportAgent(lua_State* L);  // BugReportAgent_lua.cpp
void LuaExport_SdkProxyScript(lua_State* L);  // SdkProxyScript_lua.cpp (+ QuentaSdkProxy, JuHeSDK, IOSSDK)
void LuaExport_AppUtils(lua_State* L);        // AppUtils_lua.cpp (+ GameLib, Notchfit, GPS)

void LuaExport_Platform(lua_State* L) {
    LuaExport_MTAProxy(L);
    LuaExport_BugReportAgent(L);
    LuaExport_SdkProxyScript(L);
    LuaExport_AppUtils(L);
}
