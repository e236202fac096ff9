#include "shell/boot/LuaExports.h"

#include "shell/script/ScriptExports.h"

// Each exported shell class has its glue in X_lua.cpp beside the class, defining
// `void LuaExport_X(lua_State*)`; list it here, base classes before derived ones.
void LuaExport_AppConst(lua_State* L);    // shell/config/AppConst_lua.cpp
void LuaExport_ScriptHost(lua_State* L);  // shell/script/ScriptHost_lua.cpp
void LuaExport_ByteBuffer(lua_State* L);  // shell/net/ByteBuffer_lua.cpp
void LuaExport_NetworkManager(lua_State* L);  // shell/net/NetworkManager_lua.cpp
void LuaExport_Resources(lua_State* L);   // shell/resources/Resources_lua.cpp
void LuaExport_Sound(lua_State* L);       // shell/resources/SoundManager_lua.cpp
void LuaExport_DownloadManager(lua_State* L);  // shell/update/DownloadManager_lua.cpp
void LuaExport_GameManager(lua_State* L);      // shell/update/GameManager_lua.cpp
void LuaExport_DownloadFile(lua_State* L);     // shell/update/DownloadFile_lua.cpp (+ MyDownloadHandler)
void LuaExport_Platform(lua_State* L);         // shell/platform/Platform_lua.cpp: SDK bridges, analytics, device
void LuaExport_World(lua_State* L);            // shell/world/World_lua.cpp (+ NavUtils, PlayerCtrl, DoorCtrl)
void LuaExport_AudioRecorder(lua_State* L);    // shell/chat/AudioRecorder_lua.cpp
void LuaExport_UI(lua_State* L);               // shell/script/UI_lua.cpp: UI.*
void LuaExport_UIDriver(lua_State* L);         // shell/script/UIDriver_lua.cpp: UI.Find, waits, taps (after UI)
void LuaExport_GameUIPackages(lua_State* L);   // shell/resources/GameUIPackages_lua.cpp: UI.AddPackage (after UI)
void LuaExport_Tween(lua_State* L);            // shell/script/Tween_lua.cpp: Tween.*
void LuaExport_CameraRigs(lua_State* L);       // shell/camera/CameraRigs_lua.cpp
void LuaExport_GameUtils(lua_State* L);        // shell/camera/GameUtils_lua.cpp
void LuaExport_TweenUtils(lua_State* L);       // shell/camera/TweenUtils_lua.cpp (after Tween.*)
void LuaExport_Actors(lua_State* L);            // shell/actors/Actors_lua.cpp: ActorUtils, EmitManager, HeadBarCtrl, ...
void LuaExport_Widgets(lua_State* L);          // shell/widgets/Widgets_lua.cpp: the custom widgets, GameExtention (after UI)
void LuaExport_Chat(lua_State* L);             // shell/chat/Chat_lua.cpp: ChatManager, the panels (after UI)

void RegisterShellExports(lua_State* L) {
    LuaExport_AppConst(L);
    LuaExport_ScriptHost(L);
    LuaExport_ByteBuffer(L);
    LuaExport_NetworkManager(L);
    LuaExport_Resources(L);
    LuaExport_Sound(L);
    LuaExport_DownloadManager(L);
    LuaExport_GameManager(L);
    LuaExport_DownloadFile(L);
    LuaExport_Platform(L);
    LuaExport_World(L);
    LuaExport_AudioRecorder(L);
    LuaExport_UI(L);
    LuaExport_UIDriver(L);
    LuaExport_GameUIPackages(L);
    LuaExport_Tween(L);
    LuaExport_CameraRigs(L);
    LuaExport_GameUtils(L);
    LuaExport_TweenUtils(L);
    LuaExport_Actors(L);
    LuaExport_Widgets(L);
    LuaExport_Chat(L);
}

void InstallShellExports() { ScriptExports::Get().exporters = {RegisterShellExports}; }
