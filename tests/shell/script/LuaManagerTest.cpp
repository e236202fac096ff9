/*
 * These tests take the Lua manager through its life: creation, InitStart with bundles or loose
 * files, calls in both directions, and closing by the host or by a script. Scripts are first
 * written into the fixture's data folder, then InitStart loads them, and the results are read back
 * as Lua globals through Eval. The fixture's list of opened bundles and its log capture show which
 * bundles were reached. The closing tests step the engine, since a close asked for by a running
 * script takes effect only at the end of the frame.
 */
#include "ScriptHostFixture.h"
#include "lua/Looper.h"
#include "orvel/Time.h"

namespace scripttest {
namespace {

using LuaManagerTest = ScriptHost;

// The twelve fixed bundles, each holding one marker script.
void WriteFixedBundles(ScriptHost& t, std::function<void(const std::string&, std::map<std::string, std::string>&)> add) {
    for (const char* path : LuaManager::FixedBundles()) {
        // Bundles are written under the processed path, not the listed one. The InitStart test
        // shows the difference: its script lists lua/lua_logic.orvel3d while the file is written
        // to lua64/lua_logic.orvel3d.
        std::string p = LuaLoader::ProcessBundlePath(path);
        std::map<std::string, std::string> assets;
        // The callback sees the registration name, such as "lua" or "lua_config", and fills in
        // assets only for the bundles its test cares about.
        add(LuaLoader::RegistrationName(p), assets);
        if (assets.empty()) assets["Empty.lua"] = "";
        t.WriteBundle(p, assets);
    }
}

TEST_F(LuaManagerTest, CreationBuildsTheStateWithLibrariesExportsAndWaits) {
    // Eval runs its code on this state, so the test must stop here if there is none.
    ASSERT_NE(manager->lua(), nullptr);
    for (const char* g : {"WaitForSeconds", "WaitForFixedUpdate", "WaitForEndOfFrame", "Yield", "StopCoroutine",
                          "StartCoroutine"})
        EXPECT_EQ(Eval(std::string("return type(") + g + ")"), "function") << g;
    // The two type names are joined without a separator, so two tables read "tabletable".
    EXPECT_EQ(Eval("return type(package.loaded['cjson.safe']) .. type(package.loaded.pb)"), "tabletable");
    EXPECT_EQ(Eval("return type(LuaManager.InitStart) .. type(Util.CallMethod) .. type(OrvelEngine.GameObject)"),
              "functionfunctiontable");
}

TEST_F(LuaManagerTest, InitStartOpensBundlesRunsMainAndStartsTheDriver) {
    // Main counts its runs instead of setting a flag, so a second run would show as 2. The bundle
    // list names one bundle that is written below and one that is not.
    WriteFixedBundles(*this, [](const std::string& name, auto& assets) {
        if (name == "lua") assets["Main.lua"] = "function Main() started = (started or 0) + 1 end";
        if (name == "lua_config")
            assets["LuaBundles.lua"] = "LuaBundles = { 'lua/lua_logic.orvel3d', 'lua/lua_missing.orvel3d' }";
    });
    WriteBundle("lua64/lua_logic.orvel3d", {{"Game.lua", "Game = { OnInitOK = function() ok = true end }"}});

    manager->InitStart();
    // The missing bundle is logged as varTable[2] but adds nothing here: 12 + 1 = 13, and
    // InitStart still completes.
    EXPECT_EQ(opened.size(), 13u) << "12 fixed bundles and lua_logic";
    EXPECT_TRUE(Logged("varTable[1], is lua/lua_logic.orvel3d"));
    EXPECT_TRUE(Logged("varTable[2], is lua/lua_missing.orvel3d"));
    EXPECT_EQ(Eval("return started"), "1");
    // Game.lua exists only in lua_logic, so this load depends on InitStart having opened that
    // bundle from the script's list.
    manager->DoFile("Logic/Game");
    EXPECT_TRUE(manager->CallFunction("Game.OnInitOK"));
    EXPECT_EQ(Eval("return ok"), "true");

    // The driver runs the scripts' frame events from now on.
    ASSERT_NE(manager->loop(), nullptr);
    // The handler adds one per update, so the three frames run next must give exactly 3.
    Eval("frames = 0 Frame.OnUpdate:Add(function() frames = frames + 1 end)");
    engine->RunFrames(3);
    EXPECT_EQ(Eval("return frames"), "3");
}

TEST_F(LuaManagerTest, WithoutALuaBundlesTableOnlyTheFixedBundlesOpen) {
    // The config script sets only a local, so the global LuaBundles stays nil and there is no list
    // to walk.
    WriteFixedBundles(*this, [](const std::string& name, auto& assets) {
        if (name == "lua") assets["Main.lua"] = "function Main() end";
        if (name == "lua_config") assets["LuaBundles.lua"] = "local nothing = true";
    });
    manager->InitStart();
    EXPECT_EQ(opened.size(), 12u);
    // The prefix is enough: with no list, not even a first entry may be logged.
    EXPECT_FALSE(Logged("varTable["));
}

TEST_F(LuaManagerTest, AnEntryScriptWithoutMainFails) {
    WriteFixedBundles(*this, [](const std::string& name, auto& assets) {
        if (name == "lua") assets["Main.lua"] = "x = 1";
        if (name == "lua_config") assets["LuaBundles.lua"] = "";
    });
    try {
        manager->InitStart();
        // FAIL records the failure and returns from the test, so the handler below does not take
        // it for the expected error.
        FAIL() << "expected an error";
    } catch (const lua::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Main"), std::string::npos) << e.what();
    }
}

TEST_F(LuaManagerTest, OutsideBundleModeScriptsComeFromTheDataFolderLua64) {
    // The mode has to change before InitStart, which is what loads Main. With it off, the script
    // is read as a loose file and the bundle opener is not called.
    manager->loader()->SetBundleMode(false);
    std::filesystem::create_directories(data / "lua64");
    std::ofstream(data / "lua64" / "Main.lua") << "function Main() fromDisk = true end";
    manager->InitStart();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Eval("return fromDisk"), "true");
}

TEST_F(LuaManagerTest, CallFunctionGcAndClose) {
    Eval("function Sum(a, b) return a + b, 'two' end");
    // The result is tested as a whole first, then indexed from 0 on the C++ side: 2 + 3 = 5 is at
    // 0 and the text 'two' follows it.
    auto r = manager->CallFunction("Sum", {2, 3});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toNumber(), 5);
    // A path whose table does not exist gives a false result and does not throw.
    EXPECT_FALSE(manager->CallFunction("Nope.Sum"));
    manager->LuaGC();
    manager->Close();
    EXPECT_EQ(manager->lua(), nullptr);
    EXPECT_FALSE(manager->CallFunction("Sum", {1, 2})) << "a closed manager calls nothing";
    manager->Close();  // twice is harmless
}

TEST_F(LuaManagerTest, ScriptsReachTheManagerThroughItsExports) {
    Eval("function Twice(x) return x * 2 end");
    // The script gets the results of its own call as a table counted from 1, so r[1] holds 21 * 2
    // = 42. The second call names a function that does not exist.
    manager->lua()->DoString("function UseManager(m) local r = m:CallFunction('Twice', 21) return r[1], m:CallFunction('Nope') end");
    auto r = manager->CallFunction("UseManager", {static_cast<LuaManager*>(manager)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toNumber(), 42);
    // A trailing nil may be dropped or passed on as nil; both are accepted.
    EXPECT_TRUE(r->size() < 2 || (*r)[1].isNil());
}

TEST_F(LuaManagerTest, AScriptClosingTheStateClosesItAtTheEndOfTheFrame) {
    // The call that asks runs on to its end; the state closes once no script runs.
    manager->lua()->DoString("function CloseMe(m) m:Close() m:Close() return 'still running' end");
    auto r = manager->CallFunction("CloseMe", {static_cast<LuaManager*>(manager)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toString(), "still running");
    // Close was asked for twice during the call, yet the state must outlive it. The Step below is
    // what ends the frame and closes the state.
    ASSERT_NE(manager->lua(), nullptr);
    engine->Step();
    EXPECT_EQ(manager->lua(), nullptr);
    EXPECT_FALSE(manager->CallFunction("Anything"));
    engine->Step();  // nothing left to close
}

// The host object or the manager destroyed from a script, at once or at the end of the frame.
class DestroyedFromAScript : public ScriptHost, public ::testing::WithParamInterface<const char*> {};

// After the destroy, the function makes 20000 strings and forces a full collection, so it leans
// heavily on the state it runs in. The result joins the table's length and its last entry, hence
// "20000 20000". Once the frames have been stepped, the facade must no longer hand out the
// manager.
TEST_P(DestroyedFromAScript, TheStateClosesAtTheEndOfTheFrameNotUnderTheScript) {
    // The function runs on to its end in a state that is still open.
    manager->lua()->DoString(std::string("function Go(m)\n") + GetParam() +
                             "\nlocal t = {} for i = 1, 20000 do t[i] = tostring(i) end collectgarbage()\n"
                             "return #t .. ' ' .. t[20000] end");
    auto r = manager->CallFunction("Go", {static_cast<LuaManager*>(manager)});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toString(), "20000 20000");
    engine->Step();
    engine->Step();
    EXPECT_EQ(AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua), nullptr);
}

// The host object is destroyed at once, then the manager component alone at once, then the host
// object with the deferred Destroy. All three must end the same way.
INSTANTIATE_TEST_SUITE_P(
    Destroys, DestroyedFromAScript,
    ::testing::Values("OrvelEngine.Object.DestroyImmediate(OrvelEngine.GameObject.Find('GameManager'))",
                      "OrvelEngine.Object.DestroyImmediate(m)",
                      "OrvelEngine.Object.Destroy(OrvelEngine.GameObject.Find('GameManager'))"));

}  // namespace
}  // namespace scripttest
