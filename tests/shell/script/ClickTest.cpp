// A script's click handler on a scene object that shows a UI button, reached by a tap on the stage.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/boot/Main.h"
#include "shell/boot/ShellInstall.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaBehaviour.h"
#include "shell/script/LuaManager.h"
#include "ui/Package.h"
#include "ui/ScreenPanel.h"
#include "ui/Stage.h"

namespace {

// Runs the shell on the example package and gives scripts Bind and Unbind, which attach a click
// handler to an object and detach it. The handler appends the object's name to clicks, so the
// tests can count the calls that reached Lua.
class Click : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        options.appPackagePath = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";
        options.app.screenWidth = 1280;
        options.app.screenHeight = 720;
        engine = std::make_unique<orvel::Engine>(options);
        InstallShell(*engine);
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        // The panel in the test takes its Button from this package, so SetUp stops here if the
        // package cannot be added.
        ASSERT_NE(ui::Packages::Add("UI/buildin", &Main::LoadUIPackageAsset), nullptr);
        orvel::GameObject::Create("GameManager");
        lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
        lua->lua()->DoString(
            "clicks = {}\n"
            "function Bind(behaviour, go) behaviour:AddClick(go, function(g) clicks[#clicks + 1] = g.name end) end\n"
            "function Unbind(behaviour, go) behaviour:RemoveClick(go) end");
    }
    void TearDown() override {
        // The engine goes first, while the console is still off, so that its shutdown messages
        // stay out of the test output.
        engine.reset();
        orvel::Log::SetConsoleEnabled(true);
    }
    // A finger on the middle of the element, as a player taps it.
    static void Tap(const ui::Element& e) {
        // Touches are given in stage coordinates, so the middle of the element is converted from
        // its local ones. Begin and end share one finger id and one point, which makes them a tap
        // and not a drag.
        orvel::Vector2 p = e.LocalToGlobal({e.width() / 2, e.height() / 2});
        ui::Stage::TouchBegin(1, p.x, p.y);
        ui::Stage::TouchEnd(1, p.x, p.y);
    }
    std::string Clicks() { return lua->lua()->DoString("return table.concat(clicks, ',')")[0].toString(); }

    std::unique_ptr<orvel::Engine> engine;
    LuaManager* lua = nullptr;
};

TEST_F(Click, ATapOnTheButtonReachesTheScriptWithTheObject) {
    auto* bag = orvel::GameObject::Create("Bag")->AddComponent<LuaBehaviour>();
    auto* go = orvel::GameObject::Create("OkButton");
    auto* panel = go->AddComponent<ui::ScreenPanel>();
    panel->packageName = "buildin";
    panel->componentName = "Button";
    ASSERT_TRUE(lua->CallFunction("Bind", {bag, go}));
    ASSERT_TRUE(panel->ui());
    Tap(*panel->ui());
    Tap(*panel->ui());
    // Two taps give two entries, so the handler runs once per tap.
    EXPECT_EQ(Clicks(), "OkButton,OkButton");

    // Released: the tap reaches the button, and no script runs.
    ASSERT_TRUE(lua->CallFunction("Unbind", {bag, go}));
    Tap(*panel->ui());
    EXPECT_EQ(Clicks(), "OkButton,OkButton");

    // The behaviour gone, a tap is harmless.
    ASSERT_TRUE(lua->CallFunction("Bind", {bag, go}));
    // Destroy takes effect by the end of the step below. The LuaManager sits on another object and
    // lives on, so a handler that still ran would show up as a third name in clicks.
    orvel::Destroy(&bag->gameObject());
    engine->Step();
    Tap(*panel->ui());
    EXPECT_EQ(Clicks(), "OkButton,OkButton");
}

}  // namespace
