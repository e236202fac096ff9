#include "ScriptHostFixture.h"

namespace scripttest {
namespace {

using Exports = ScriptHost;

TEST_F(Exports, AppConstValuesAndConstants) {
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
        {"Util", {"Int", "Float", "Long", "Random", "Uid", "GetTime", "Child", "Peer", "ClearChild", "ClearMemory",
                  "GetRelativePath", "Log", "LogWarning", "LogError", "CheckRuntimeFile", "CallMethod", "CallMethod2",
                  "CheckEnvironment"}},
    };
    for (auto& c : cases)
        for (const char* m : c.members)
            EXPECT_EQ(Eval(std::string("return type(") + c.cls + "." + m + ")"), "function") << c.cls << "." << m;
    for (const char* cls : {"Base", "Manager", "View"}) EXPECT_EQ(Eval(std::string("return type(") + cls + ")"), "table");
}

TEST_F(Exports, ManagersArriveAsTheirOwnClass) {
    manager->lua()->DoString("function Kind(m) return tostring(m), m.InitStart ~= nil, m.gameObject.name end");
    auto r = manager->CallFunction("Kind", {static_cast<Manager*>(manager)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toString(), "LuaManager: GameManager");
    EXPECT_TRUE((*r)[1].toBool());
    EXPECT_EQ((*r)[2].toString(), "GameManager");
}

}  // namespace
}  // namespace scripttest
