#pragma once
// The script functions the shell calls, by their dotted names ("A.B": function B of the global
// table A). A missing function is skipped.
struct ScriptFunctions {
    static constexpr const char* Main = "Main";                      // once, after "Main.lua" ran
    static constexpr const char* LuaBundles = "LuaBundles";          // global table read after "Config/LuaBundles.lua"
    static constexpr const char* GameOnInitOK = "Game.OnInitOK";     // content current, game scripts loaded
    static constexpr const char* NetworkStart = "Network.Start";     // network manager opened
    static constexpr const char* NetworkUnload = "Network.Unload";   // network manager unloaded
    static constexpr const char* NetworkOnSocket = "Network.OnSocket";  // (int id, byte buffer)
    static constexpr const char* NetworkModule = "Network";          // "Network." + a name the scripts ask for
    static constexpr const char* ResMgrOnDownload = "ResMgr.OnDownload";  // (bool success)
    static constexpr const char* ResMgrOnProgress = "ResMgr.OnProgress";  // (loaded, total, files done, files total)
    static constexpr const char* OnSceneProgress = "OnSceneProgress";     // (scene name, progress)
    static constexpr const char* GameOnSdkMsg = "Game.OnSdkMsg";          // (message text)
    static constexpr const char* GameOnQuit = "Game.OnQuit";
    static constexpr const char* GameOnScreenAdapation = "Game.OnScreenAdapation";      // (notch data text)
    static constexpr const char* GameOnDeviceOrientation = "Game.OnDeviceOrientation";  // (int orientation)
    static constexpr const char* OnGetAudio = "OnGetAudio";               // (server reply text)
    static constexpr const char* ActorMoveProxyMoveTo = "ActorMoveProxy.MoveTo";
    static constexpr const char* ActorMoveProxyOnStop = "ActorMoveProxy.OnStop";
    static constexpr const char* ActorMoveProxyOnDestroy = "ActorMoveProxy.OnDestroy";
    static constexpr const char* ActorMoveProxyOnTriggerEnter = "ActorMoveProxy.OnTriggerEnter";
    static constexpr const char* ActorMoveProxyOnTriggerStay = "ActorMoveProxy.OnTriggerStay";
    static constexpr const char* ActorMoveProxyOnTriggerExit = "ActorMoveProxy.OnTriggerExit";
    // Script-bound components call (object name) + one of these.
    static constexpr const char* AwakeSuffix = ".Awake";
    static constexpr const char* StartSuffix = ".Start";
    static constexpr const char* OnClickSuffix = ".OnClick";
    static constexpr const char* CollectGarbage = "collectgarbage";  // with "count": memory in use (KB)
};
