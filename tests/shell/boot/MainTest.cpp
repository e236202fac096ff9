/*
 * Starts the main scene on simulated screens and checks what Main sets up: render resolution,
 * display, UI packages, managers and the native calls on Android. Creation and start fall into
 * separate frames, so tests step the engine once or twice depending on which half they look at.
 * Main repeats its scale pass on every resume, and the tests trigger that by pausing and resuming
 * the application. A small test of StaticRoot closes the set.
 */
#include <gtest/gtest.h>

#include "orvel/Application.h"
#include "orvel/GameObject.h"
#include "orvel/Scene.h"
#include "orvel/native/JavaBridge.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/config/AppConst.h"
#include "shell/platform/BugReportAgent.h"
#include "shell/boot/Main.h"
#include "shell/boot/StaticRoot.h"
#include "shell/core/AppFacade.h"
#include "shell/boot/ManagerTypes.h"
#include "shell/widgets/WidgetTypes.h"
#include "tests/shell/boot/BootTestApp.h"
#include "ui/Font.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace {

// "main" of the example app (Main, GameManager, GlobalGenerator), opened as the first scene.
Main* OpenMain(boottest::BootApp& app) {
    // Opens main only if the app was built with it as its first scene, which is why the tests pass
    // {"main"}.
    app.engine->LoadFirstScene();
    app.engine->Step();  // builds the scene; Main starts in the next frame
    app.engine->Step();
    return Main::inst();
}

// Has a side effect: every call runs another resume pass, so two calls in a row can give different
// widths.
orvel::Resolution Resumed() {
    orvel::Application::SetPaused(true);
    orvel::Application::SetPaused(false);
    return orvel::Screen::currentResolution();
}

struct ScaleCase {
    const char* what;
    int screenWidth, screenHeight;
    int designWidth, designHeight;  // after the pass
    int scaleHeight;                // 0: no lowered resolution
    int firstWidth, secondWidth;    // applied on start and on the next resume
};

// gtest finds this by its name and prints the case's label in messages instead of its raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.what; }

class ScalePass : public ::testing::TestWithParam<ScaleCase> {};

// The design grows on one side until its aspect equals the screen's. For 2340x1080 the width
// becomes 720 * 2340 / 1080 = 1560; for 1024x768 the height becomes 1280 * 768 / 1024 = 960. The
// resolution is lowered to the design height only if the screen is higher than that: 1080 exceeds
// 720, but 768 does not reach 960.
TEST_P(ScalePass, ChoosesAndAlternatesTheRenderResolution) {
    const ScaleCase& c = GetParam();
    boottest::BootApp app(c.screenWidth, c.screenHeight, 1.0 / 30, {"main"});
    Main* main = OpenMain(app);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->designWidth, c.designWidth);
    EXPECT_EQ(main->designHeight, c.designHeight);
    // The UI content scale was set from the design as configured, before the pass widened it.
    EXPECT_EQ(ui::Root::Instance().designWidth(), 1280);
    EXPECT_EQ(ui::Root::Instance().designHeight(), 720);

    orvel::Resolution started = orvel::Screen::currentResolution();
    // Without a lowered resolution both scale fields stay 0 and a resume leaves the screen at its
    // own size.
    if (c.scaleHeight == 0) {
        EXPECT_EQ(main->scaleWidth, 0);
        EXPECT_EQ(main->scaleHeight, 0);
        EXPECT_EQ(started.width, c.screenWidth);
        EXPECT_EQ(Resumed().width, c.screenWidth);
        EXPECT_EQ(orvel::Screen::currentResolution().height, c.screenHeight);
        return;
    }
    EXPECT_EQ(started.width, c.firstWidth);
    EXPECT_EQ(started.height, c.scaleHeight);
    // The width switches between two neighbouring values on each pass. For the wide screen it is
    // 1561 on start, then 1560, 1561 and 1560, so these lines depend on their order, and the
    // checks below expect the second width.
    EXPECT_EQ(Resumed().width, c.secondWidth);
    EXPECT_EQ(Resumed().width, c.firstWidth);
    EXPECT_EQ(Resumed().width, c.secondWidth);
    EXPECT_EQ(orvel::Screen::currentResolution().height, c.scaleHeight);
    EXPECT_TRUE(orvel::Screen::fullScreen());
    // A pause alone changes nothing; later passes find the aspect matched.
    orvel::Application::SetPaused(true);
    EXPECT_EQ(orvel::Screen::currentResolution().width, c.secondWidth);
    EXPECT_EQ(main->designWidth, c.designWidth);
}

// The cases cover screens wider than, equal to and narrower than the configured 1280x720 aspect,
// each with and without a lowered resolution. The label also becomes part of the test name, so it
// may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScalePass,
    ::testing::Values(ScaleCase{"wide", 2340, 1080, 1560, 720, 720, 1561, 1560},
                      ScaleCase{"equalAspectLarger", 2560, 1440, 1280, 720, 720, 1281, 1280},
                      ScaleCase{"equalAspectSame", 1280, 720, 1280, 720, 0, 0, 0},
                      ScaleCase{"narrowSmaller", 1024, 768, 1280, 960, 0, 0, 0},
                      ScaleCase{"narrowLarger", 1600, 1200, 1280, 960, 960, 1281, 1280},
                      ScaleCase{"wideSmaller", 1200, 540, 1600, 720, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(MainSetup, DisplayUiAndFacade) {
    boottest::BootApp app(2340, 1080, 1.0 / 30, {"main"});
    app.engine->LoadFirstScene();
    // One step only: Main now exists but has not started, so the checks up to the next step see
    // what creation alone does.
    app.engine->Step();
    ASSERT_NE(Main::inst(), nullptr);
    // Created: display fixed, screen recorded before any change, UI set up; not started yet.
    EXPECT_EQ(AppConst::Current().screenWidth, 2340);
    EXPECT_EQ(AppConst::Current().screenHeight, 1080);
    EXPECT_EQ(orvel::Screen::sleepTimeout(), orvel::Screen::kNeverSleep);
    EXPECT_EQ(orvel::Screen::orientation(), orvel::ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(ui::Fonts::defaultFont(), "arial, Droid Sans Fallback, LTHYSZK, Helvetica-Bold, Microsoft YaHei");
    EXPECT_NE(ui::Fonts::Find("arial"), nullptr);
    for (const char* package : {"buildin", "Emoji", "EmitNumbers", "Loading"})
        EXPECT_NE(ui::Packages::Get(package), nullptr) << package;
    // The casts prove that the packages build the shell's own widget classes for these items, not
    // just plain components.
    EXPECT_NE(std::dynamic_pointer_cast<JoystickExtension>(ui::Packages::CreateObject("buildin", "Joystick")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ModelPanelExtension3>(ui::Packages::CreateObject("buildin", "ModelPanel3")),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MyGLoader>(ui::Packages::NewLoader()), nullptr);
    // The managers do not exist yet; they arrive when Main starts the facade in the following
    // frame.
    EXPECT_EQ(AppFacade::Instance().GetManager<GameManager>("GameManager"), nullptr);

    app.engine->Step();
    // Creation fixed the orientation to LandscapeLeft; the start releases it to rotate between the
    // two landscape sides.
    EXPECT_EQ(orvel::Screen::orientation(), orvel::ScreenOrientation::AutoRotation);
    auto rotation = orvel::Screen::autorotation();
    EXPECT_TRUE(rotation.landscapeLeft && rotation.landscapeRight);
    EXPECT_FALSE(rotation.portrait || rotation.portraitUpsideDown);
    EXPECT_EQ(orvel::QualitySettings::GetQualityLevel(), 3);
    EXPECT_NE(AppFacade::Instance().GetManager<GameManager>("GameManager"), nullptr);
    // The crash reporter's set-up configured the client and removed itself.
    EXPECT_EQ(AppFacade::Instance().GetManager<BugReportInit>("BugReport"), nullptr);
    EXPECT_FALSE(BugReportAgent::AutoQuitApplicationAfterReport());
    // front() is evaluated only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(app.problems().empty()) << app.problems().front();
}

// The duplicate is marked for destruction while it is being added, so the pointer is still good
// for the next check and the object disappears with the following step.
TEST(MainSetup, ASecondMainRemovesItself) {
    boottest::BootApp app(2340, 1080, 1.0 / 30, {"main"});
    Main* first = OpenMain(app);
    ASSERT_NE(first, nullptr);
    orvel::Resolution applied = orvel::Screen::currentResolution();

    auto* again = orvel::GameObject::Create("Main again");
    auto* second = again->AddComponent<Main>();
    orvel::Ref<orvel::GameObject> gone(again);
    EXPECT_EQ(Main::inst(), first);
    EXPECT_TRUE(second->IsDestroying());
    app.engine->Step();
    EXPECT_FALSE(gone);
    EXPECT_EQ(orvel::Screen::currentResolution().width, applied.width);  // never started
    // One pass takes 1561 to 1560. If the second Main answered the resume as well, the width would
    // be back at 1561.
    EXPECT_EQ(Resumed().width, applied.width - 1);                        // only the first one answers
}

TEST(MainSetup, AndroidBrightnessAndNotch) {
    boottest::BootApp app(2340, 1080, 1.0 / 30, {"main"}, orvel::RuntimePlatform::Android);
    auto& java = orvel::native::JavaBridge::Current();
    Main* main = OpenMain(app);
    ASSERT_NE(main, nullptr);
    // The calls are searched rather than compared as a list, since other Java calls may be made
    // during the start.
    bool askedNotch = false;
    for (auto& call : java.calls())
        askedNotch |= call.className == orvel::native::java::NotchfitUtils && call.method == "obtainNotch";
    EXPECT_TRUE(askedNotch);

    auto* device = orvel::native::SimulatedDevice::Current();
    ASSERT_NE(device, nullptr);
    main->SetApplicationBrightnessTo(0.25f);
    // The request is queued, so the brightness still reads -1 until the next step carries it out.
    EXPECT_EQ(device->state().windowBrightness, -1.0f);  // runs on the UI thread, next frame
    app.engine->Step();
    EXPECT_FLOAT_EQ(device->state().windowBrightness, 0.25f);
}

// The default platform is LinuxPlayer. Both the start-up and the brightness request must leave the
// list of Java calls empty.
TEST(MainSetup, NoNativeCallsOffAndroid) {
    boottest::BootApp app(2340, 1080, 1.0 / 30, {"main"});
    Main* main = OpenMain(app);
    ASSERT_NE(main, nullptr);
    main->SetApplicationBrightnessTo(0.25f);
    app.engine->Step();
    EXPECT_TRUE(orvel::native::JavaBridge::Current().calls().empty());
}

TEST(StaticRootTest, RecordsItsRootOnStart) {
    boottest::BootApp app(1280, 720, 1.0 / 30, {});
    auto* level = orvel::GameObject::Create("level");
    level->AddComponent<StaticRoot>();
    // Adding the component records nothing yet; the entry appears with its start in the first
    // frame.
    EXPECT_TRUE(StaticBatches::roots().empty());
    app.engine->Step();
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(StaticBatches::roots().size(), 1u);
    EXPECT_EQ(StaticBatches::roots()[0].Get(), level);
}

}  // namespace
