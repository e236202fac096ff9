// The UI driven by name: look-ups by path, what a failure lists, and scripts that wait for an
// element and tap, press and drag it through the stage's touch input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/boot/ShellInstall.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaManager.h"
#include "shell/script/UIDriver.h"
#include "ui/Component.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace {

// A HUD with a button, a title, a hidden child and a button under a cover that takes the touch.
const char* const kHud = R"(<package name="Game">
  <button name="Btn" width="100" height="40"><text name="title" width="100" height="40" autoSize="none"/></button>
  <component name="HUD" width="1280" height="720" opaque="false">
    <button name="MoveButton" src="Btn" x="100" y="600" title="Move"/>
    <text name="Title" x="500" y="20" width="200" height="40" text="Field"/>
    <component name="Menu" x="0" y="0" width="200" height="200" visible="false" opaque="false">
      <button name="Close" src="Btn"/>
    </component>
    <component name="Panel" x="900" y="100" width="300" height="200" opaque="false">
      <button name="Buried" src="Btn" x="10" y="10"/>
      <graph name="Cover" width="300" height="200"/>
    </component>
  </component>
</package>)";

// Each test gets a new engine with the shell installed and the Game package loaded, but no HUD on
// the stage, so that a test can decide when it appears.
class UIDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions options;
        options.fixedDelta = 0.1;
        options.app.screenWidth = 1280;
        options.app.screenHeight = 720;
        engine = std::make_unique<orvel::Engine>(options);
        InstallShell(*engine);
        // The design size equals the screen size set above, so positions in the package XML can be
        // compared directly with touch positions.
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        // The package must be registered before AddHud can create an object from it by name.
        ASSERT_NE(ui::Packages::AddFromXml(kHud, "UI/Game"), nullptr);
        orvel::GameObject::Create("GameManager");
        lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
    }
    void TearDown() override {
        engine.reset();
        // SetUp turned the console off for the whole process, so it is turned on again for the
        // tests that follow.
        orvel::Log::SetConsoleEnabled(true);
    }
    ui::ComponentPtr AddHud() {
        auto hud = std::dynamic_pointer_cast<ui::Component>(ui::Packages::CreateObject("Game", "HUD"));
        ui::Root::Instance().AddChild(hud);
        return hud;
    }
    // The text is pasted into a chunk, so it may be any expression, such as "#log", and not only a
    // name. An unset global comes back as the text "nil", which the time-out test waits on.
    std::string Global(const char* name) {
        auto v = lua->lua()->DoString(std::string("return tostring(") + name + ")");
        return v.empty() ? "" : v[0].toString();
    }
    std::unique_ptr<orvel::Engine> engine;
    LuaManager* lua = nullptr;
};

TEST_F(UIDriverTest, PathsFindShownElementsAndSayWhyATouchWouldMiss) {
    auto hud = AddHud();
    // The hidden Menu and its Close button are missing from the list, while Buried is in it: being
    // covered does not make an element count as not shown.
    auto shown = UIDriver::ShownPaths();
    EXPECT_EQ(UIDriver::DescribeScreen(),
              "HUD, HUD/MoveButton, HUD/MoveButton/title, HUD/Title, HUD/Panel, HUD/Panel/Buried, "
              "HUD/Panel/Buried/title, HUD/Panel/Cover");
    // Every listed path finds its element.
    for (auto& path : shown) {
        auto e = UIDriver::Find(path);
        ASSERT_TRUE(e) << path;
        EXPECT_EQ(UIDriver::PathOf(*e), path);
    }
    // The centre in the Buried row adds up through the parents: x is 900 + 10 + 100 / 2 = 960 and
    // y is 100 + 10 + 40 / 2 = 130. The cover fills the whole panel, so it takes a touch at that
    // point.
    struct Case {
        const char* path;
        bool found, shown, touchable;
        const char* why;
    } cases[] = {
        {"HUD/MoveButton", true, true, true, ""},
        {"MoveButton", true, true, true, ""},                 // the first name may lie anywhere
        {"HUD/title", true, true, true, ""},                  // later names anywhere below
        {"HUD/Menu/Close", true, false, false, "'HUD/Menu/Close' is not shown"},
        {"HUD/Panel/Buried", true, true, false, "'HUD/Panel/Cover' is on top of 'HUD/Panel/Buried' at its centre (960, 130)"},
        {"HUD/MoveButon", false, false, false, ""},
        {"", false, false, false, ""},
    };
    for (auto& c : cases) {
        auto e = UIDriver::Find(c.path);
        ASSERT_EQ(bool(e), c.found) << c.path;
        // For a path that finds nothing, the remaining columns are not checked.
        if (!e) continue;
        EXPECT_EQ(UIDriver::IsShown(*e), c.shown) << c.path;
        // TouchPoint fills this in only when it finds no point, so the touchable rows expect it
        // unchanged.
        std::string why;
        EXPECT_EQ(bool(UIDriver::TouchPoint(*e, why)), c.touchable) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
    // An alpha of 0 on the HUD hides everything below it as well, although the children's own
    // settings are untouched.
    hud->SetAlpha(0);
    EXPECT_EQ(UIDriver::DescribeScreen(), "nothing");
}

TEST_F(UIDriverTest, AScriptWaitsForTheHudThenTapsPressesAndDragsByName) {
    // The script writes each step and touch event into one table, with frame numbers, so a single
    // string can check both order and timing. At the end it hides the HUD and not the button, so
    // WaitGone must notice that a parent has disappeared.
    lua->lua()->DoString(R"(
        log = {}
        StartCoroutine(function()
            local button = UI.WaitFor("HUD/MoveButton", 3)
            log[#log + 1] = "shown " .. button.path .. " " .. button.text
            button:AddClickListener(function() log[#log + 1] = "click" end)
            button:AddEventListener("touchBegin", function() log[#log + 1] = "down@" .. OrvelEngine.Time.frameCount end)
            button:AddEventListener("touchEnd", function() log[#log + 1] = "up@" .. OrvelEngine.Time.frameCount end)
            UI.Tap("HUD/MoveButton")
            UI.LongPress(button, 0.5)
            UI.Drag(button, { x = 0, y = -300 }, 0.3)   -- strays: no click
            log[#log + 1] = "title " .. UI.Find("HUD/Title").text
            UI.Find("HUD").visible = false
            UI.WaitGone("HUD/MoveButton")
            log[#log + 1] = "gone"
        end))");
    for (int i = 0; i < 5; ++i) engine->Step();  // the HUD comes late: the wait holds
    EXPECT_EQ(Global("#log"), "0");
    AddHud();
    // More frames than the script needs; its last touch ends in frame 15.
    for (int i = 0; i < 30; ++i) engine->Step();
    // With 0.1 s per frame, the tap goes down in frame 6 and up in 7. The 0.5 s press lasts 5
    // frames, 7 to 12, and still clicks. The 0.3 s drag lasts 3 frames, 12 to 15, and gives no
    // click.
    EXPECT_EQ(Global("table.concat(log, ' ')"),
              "shown HUD/MoveButton Move down@6 up@7 click down@7 up@12 click down@12 up@15 title Field gone");
    // Errors raised in the coroutine or in a listener would be counted here.
    EXPECT_EQ(lua->lua()->errorCount(), 0);
}

TEST_F(UIDriverTest, AWaitThatTimesOutNamesTheScriptLineAndWhatWasOnScreen) {
    AddHud();
    // Each message is only the beginning of the real one, so the list of what is on screen need
    // not be spelled out in full.
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"UI.WaitFor('HUD/MoveButon', 0.5)",
         "probe:1: UI.WaitFor(\"HUD/MoveButon\"): not found after 0.5 s; on screen: HUD, HUD/MoveButton,"},
        {"UI.Tap('HUD/Menu/Close', { timeout = 0.2 })",
         "probe:1: UI.Tap(\"HUD/Menu/Close\"): not shown after 0.2 s; on screen: HUD,"},
        {"UI.Tap(UI.Find('HUD/Panel/Buried'))",
         "probe:1: UI.Tap: cannot touch HUD/Panel/Buried: 'HUD/Panel/Cover' is on top of"},
        {"UI.WaitGone('HUD/Title', 0.2)", "probe:1: UI.WaitGone(\"HUD/Title\"): still shown after 0.2 s"},
        {"UI.WaitForObject('World/Hero', 0.2)",
         "probe:1: UI.WaitForObject(\"World/Hero\"): no active object after 0.2 s; in the scenes: GameManager"},
    };
    // The leading "=" makes Lua use "probe" as the chunk name unchanged, and each call is a single
    // line, hence "probe:1:". The pcall sits inside the coroutine so that the waits can yield and
    // their error still ends up in the global. That global is cleared first, so one case cannot
    // pass on the message of the one before.
    lua->lua()->DoString(R"(
        function probe(code)
            local fn = assert(loadstring(code, "=probe"))
            failure = nil
            StartCoroutine(function()
                local ok, e = pcall(fn)
                failure = ok and "no failure" or e
            end)
        end)");
    for (auto& c : cases) {
        lua->CallFunction("probe", {std::string(c.call)});
        // The longest time-out is 0.5 s, or 5 frames, so 10 frames are enough; the loop stops as
        // soon as a result is there.
        for (int i = 0; i < 10 && Global("failure") == "nil"; ++i) engine->Step();
        std::string failure = Global("failure");
        EXPECT_EQ(failure.substr(0, std::string(c.message).size()), c.message) << failure;
    }
    // An object that shows up is found by its path.
    auto* world = orvel::GameObject::Create("World");
    // The path comes from the parent link: Hero is created under World's transform. Neither object
    // exists during the cases above, where waiting for World/Hero has to fail.
    orvel::GameObject::Create("Hero", &world->transform());
    EXPECT_EQ(UIDriver::FindObject("World/Hero")->name(), "Hero");
}

}  // namespace
