/*
 * Checks what the shell offers to Lua scripts: the names they can reach, the values behind them
 * and the errors they get. Most tests run short snippets through Eval and compare the text of the
 * result with an expected string. The ByteBuffer tests then move binary data, first from one
 * buffer to another within Lua, then from NetworkManager::AddEvent through a facade command to
 * Network.OnSocket.
 */
#include "ScriptHostFixture.h"

namespace scripttest {
namespace {

using Exports = ScriptHost;

TEST_F(Exports, AppConstValuesAndConstants) {
    // Scripts and C++ work on one set of values. This write is what the first case reads, and the
    // port 8001 set by a script is read back in C++ after the loop.
    AppConst::Current().plantform = "moravy";
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return AppConst.plantform", "moravy"},
        {"return AppConst.ExtName", ".orvel3d"},
        {"return AppConst.TimerInterval", "1"},
        {"return type(AppConst.FrameworkRoot)", "string"},
        {"AppConst.SocketPort = 8001 return AppConst.SocketPort", "8001"},
        {"return type(AppConst.buildInScenes)", "table"},
        {"return AppConst.New() ~= nil", "true"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    EXPECT_EQ(AppConst::Current().SocketPort, 8001);
    // ExtName can be read but not assigned. The line after it shows that a text that is not a
    // number is refused with an error and not stored as some default port.
    EXPECT_THROW(Eval("AppConst.ExtName = 'x'"), lua::Error);
    EXPECT_THROW(Eval("AppConst.SocketPort = 'port'"), lua::Error);
}

TEST_F(Exports, MemberNamesOfTheScriptHostClasses) {
    struct Case {
        const char* cls;
        std::vector<const char*> members;
    } cases[] = {
        {"LuaManager", {"InitStart", "DoFile", "CallFunction", "LuaGC", "Close"}},
        {"LuaHelper", {"LuaHelper", "GetType", "GetPanelManager", "GetResManager", "GetNetManager", "GetSoundManager",
                       "OnCallLuaFunc", "OnJsonCallFunc"}},
        {"LuaBehaviour", {"AddClick", "RemoveClick", "ClearClick"}},
        {"TimerManager", {"StartTimer", "StopTimer", "AddTimerEvent", "RemoveTimerEvent", "StopTimerEvent",
                          "ResumeTimerEvent"}},
        {"ThreadManager", {"AddEvent"}},
        {"NetworkManager", {"OnInit", "Unload", "CallMethod", "AddEvent", "SendConnect", "SendClose", "IsConnected",
                            "SendMessage"}},
        {"DownloadManager", {"DownloadFile", "Pause", "IsDownloading", "ReTry", "DownloadAssets"}},
        {"GameManager", {"CheckExtractResource", "OnResourceInited"}},
        {"PanelManager", {"CreatePanel", "ClosePanel"}},
        {"ResourceManager", {"Initialize", "LoadPrefabs", "LoadPrefab", "LoadAssetBundle", "LoadDependencies", "Load",
                             "LoadPrefabByPath", "LoadIconByPath", "SceneFileExist", "LoadUIPackageAsset",
                             "AddUIPackage", "LoadAudioClip"}},
        {"ByteBuffer", {"New", "SetData", "Close", "WriteByte", "WriteInt", "WriteShort", "WriteLong", "WriteFloat",
                        "WriteDouble", "WriteString", "WriteBytes", "WriteBuffer", "ReadByte", "ReadInt", "ReadShort",
                        "ReadLong", "ReadFloat", "ReadDouble", "ReadString", "ReadBytes", "ReadBuffer", "ToBytes", "Flush"}},
        {"Util", {"Int", "Float", "Long", "Random", "Uid", "GetTime", "Child", "Peer", "ClearChild", "ClearMemory",
                  "GetRelativePath", "Log", "LogWarning", "LogError", "CheckRuntimeFile", "CallMethod", "CallMethod2",
                  "CheckEnvironment"}},
    };
    // Only the existence of each name as a function is tested, through the class table, so neither
    // arguments nor behaviour are covered here. A failure prints the class and member that is
    // missing.
    for (auto& c : cases)
        for (const char* m : c.members)
            EXPECT_EQ(Eval(std::string("return type(") + c.cls + "." + m + ")"), "function") << c.cls << "." << m;
    for (const char* cls : {"Base", "Manager", "View"}) EXPECT_EQ(Eval(std::string("return type(") + cls + ")"), "table");
    // These are values, not functions, read straight from the class table. The type names are
    // joined without a separator, hence the run-together expected text.
    EXPECT_EQ(Eval("return type(NetworkManager.totalCount) .. type(Util.DataPath) .. type(Util.IsWifi)"),
              "numberstringboolean");
    EXPECT_EQ(Eval("return type(SceneLoading.sceneName) .. type(SceneLoading.fadeTime)"), "stringnumber");
}

TEST_F(Exports, ManagersArriveAsTheirOwnClass) {
    manager->lua()->DoString("function Kind(m) return tostring(m), m.InitStart ~= nil, m.gameObject.name end");
    // The cast hides the real type on purpose. The bridge has to look at the object itself, or the
    // script would see a plain Manager with no InitStart.
    auto r = manager->CallFunction("Kind", {static_cast<Manager*>(manager)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toString(), "LuaManager: GameManager");
    EXPECT_TRUE((*r)[1].toBool());
    EXPECT_EQ((*r)[2].toString(), "GameManager");
}

}  // namespace
}  // namespace scripttest

#include "shell/net/ByteBuffer.h"
#include "shell/core/NotiConst.h"
#include "shell/net/NetworkManager.h"
#include "shell/net/SocketCommand.h"

namespace scripttest {
namespace {

TEST_F(Exports, ByteBuffersRoundTripThroughScripts) {
    // Values must be read in the order they were written, since each read starts where the last
    // one ended. In UTF-8 'hé' takes three bytes, so a length counted in characters would put the
    // double after it out of place. The long is 2^53 + 1, which no double can hold, and the byte
    // -1 comes back unsigned as 255.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"local b = ByteBuffer.New() b:WriteShort(1001) b:WriteInt(-5) b:WriteString('hé') b:WriteDouble(0.25) "
         "local r = ByteBuffer.New(b:ToBytes()) return r:ReadShort() .. ' ' .. r:ReadInt() .. ' ' .. r:ReadString() .. ' ' .. r:ReadDouble()",
         "1001 -5 hé 0.25"},
        {"local b = ByteBuffer.New() b:WriteLong(9007199254740993LL) local r = ByteBuffer.New(b:ToBytes()) "
         "return tostring(r:ReadLong())", "9007199254740993LL"},
        {"local b = ByteBuffer.New() b:WriteByte(-1) return ByteBuffer.New(b:ToBytes()):ReadByte()", "255"},
        {"local b = ByteBuffer.New() b:WriteBytes('\\1\\2\\3') local r = ByteBuffer.New(b:ToBytes()) return #r:ReadBytes()", "3"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    std::string err;
    try {
        // The buffer is empty, so ReadInt has nothing to read and must raise an error that Eval
        // passes on.
        Eval("local r = ByteBuffer.New('') return r:ReadInt()");
    } catch (const lua::Error& e) {
        err = e.what();
    }
    EXPECT_FALSE(err.empty()) << "reading past the end is a script error, not a crash";
}

TEST_F(Exports, NetworkEventsReachTheScriptsWithTheirBuffer) {
    Eval("got = {} Network = {} function Network.OnSocket(id, buf) got[#got + 1] = id .. ':' .. buf:ReadShort() end");
    // The command is what carries the dispatched message on to the scripts, so it is registered
    // before the event is added.
    AppFacade::Instance().RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);
    AppFacade::Instance().AddManager<NetworkManager>(ManagerName::Network);
    auto body = std::make_shared<ByteBuffer>();
    body->WriteShort(77);
    // The bytes written go into a second buffer made for reading, as the scripts above do with
    // ByteBuffer.New(b:ToBytes()).
    auto reader = std::make_shared<ByteBuffer>(body->ToBytes());
    NetworkManager::AddEvent(1234, reader);
    engine->RunFrames(2);
    EXPECT_EQ(Eval("return table.concat(got, ',')"), "1234:77");
}

}  // namespace
}  // namespace scripttest
