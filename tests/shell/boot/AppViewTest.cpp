/*
 * Drives the loading screen with facade messages and reads the outcome from its widgets, the
 * view's message and the collected log. The fixture opens the main scene and steps until the view
 * exists, then keeps pointers to the view, its panel and the progress bar. The type of a message
 * body decides its effect, so tests send pairs, doubles, booleans and texts on purpose. The last
 * test adds the view to a bare object, without any screen.
 */
#include <gtest/gtest.h>

#include <utility>

#include "orvel/Application.h"
#include "orvel/GameObject.h"
#include "shell/config/AppConst.h"
#include "shell/boot/AppView.h"
#include "shell/core/AppFacade.h"
#include "shell/core/FrameworkController.h"
#include "shell/widgets/WidgetTypes.h"
#include "tests/shell/boot/BootTestApp.h"
#include "ui/ProgressBar.h"
#include "ui/ScreenPanel.h"

namespace {

// The example app's "main" scene, started: the loading screen on "GlobalGenerator".
class LoadingScreen : public ::testing::Test {
protected:
    // Each pointer is asserted before the next line uses it. A fatal failure in SetUp makes gtest
    // skip the test body, so the tests can use the members without checking them.
    void SetUp() override {
        app.engine->LoadFirstScene();
        app.engine->Step();  // the scene is built
        app.engine->Step();  // Main starts the facade, which adds the view
        auto* generator = orvel::GameObject::Find("GlobalGenerator");
        ASSERT_NE(generator, nullptr);
        view = generator->GetComponent<AppView>();
        panel = generator->GetComponent<ui::ScreenPanel>();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->ui(), nullptr);
        bar = panel->ui()->GetChild<ui::ProgressBar>("progressBar");
        ASSERT_NE(bar, nullptr);
    }
    std::string Text(const char* child) const { return panel->ui()->GetChild(child)->text(); }
    // The body travels in a std::any, which keeps its exact type: 7 is an int and 0.45 a double,
    // and the view treats them differently.
    void Send(const char* name, std::any body = {}) { AppFacade::Instance().SendMessageCommand(name, std::move(body)); }
    // Only stores the versions. The label changes with the next UpdateMessage, so a test sends one
    // afterwards.
    void Versions(std::string appVersion, std::string script, std::string res) {
        auto& c = AppConst::Current();
        c.appVersion = std::move(appVersion), c.scriptVersion = std::move(script), c.resVersion = std::move(res);
    }

    // Declared first and therefore destroyed last, so the shared bar is released before the engine
    // goes. With main as the only scene, LoadFirstScene opens it directly.
    boottest::BootApp app{2340, 1080, 1.0 / 30, {"main"}};
    AppView* view = nullptr;
    ui::ScreenPanel* panel = nullptr;
    std::shared_ptr<ui::ProgressBar> bar;
};

// SetUp ends right after the frame that created the view, so one more step is enough to show the
// panel.
TEST_F(LoadingScreen, HiddenAtFirstThenShownTwoFrameEndsLater) {
    EXPECT_FALSE(panel->enabled());
    EXPECT_FALSE(bar->visible());
    EXPECT_EQ(bar->max(), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->titleType(), ui::ProgressTitleType::Percent);
    // The example ships the progress effect: a copy sits in the bar's model view.
    auto effect = bar->GetChild<ModelPanelExtension>("effectModel");
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->go.Get(), nullptr);
    EXPECT_EQ(effect->go->name(), "__mainModel");
    EXPECT_FLOAT_EQ(effect->go->transform().localScale().x, 0.6f);

    // Created during the last frame: its end was the first of the two.
    orvel::Application::SetTargetFrameRate(60);
    app.engine->Step();
    // The frame rate of 60 set before the step makes the 30 below meaningful: it must have been
    // set while the screen was shown.
    EXPECT_TRUE(panel->enabled());
    EXPECT_TRUE(panel->ui()->visible());
    EXPECT_EQ(orvel::Application::targetFrameRate(), 30);
}

TEST_F(LoadingScreen, StatusAndVersionTexts) {
    struct Case {
        const char* appVersion;
        const char* script;
        const char* res;
        const char* shown;
    };
    // The order matters, as the label carries over from case to case: the last one sends no
    // versions and expects the "1.2.5" left by the one before.
    const Case cases[] = {
        {"", "", "5", ".5"},        // only a resource version
        {"1", "", "5", "1.5"},      // an empty script version is skipped
        {"1", "2", "5", "1.2.5"},
        {"", "", "", "1.2.5"},      // nothing known: the text stays
    };
    for (const Case& c : cases) {
        Versions(c.appVersion, c.script, c.res);
        // The same text is sent four times, yet it is logged once; "1.2.5" is likewise logged once
        // although two cases show it.
        Send("UpdateMessage", std::string("Check the resources"));
        EXPECT_EQ(Text("versionTxt"), c.shown) << c.appVersion << "|" << c.script << "|" << c.res;
    }
    EXPECT_EQ(Text("infoTxt"), "Check the resources");
    EXPECT_EQ(view->message, "Check the resources");
    // The log shows each text once per change, however often it is sent.
    EXPECT_EQ(app.Count("Loading: Check the resources"), 1);
    EXPECT_EQ(app.Count("Loading version: .5"), 1);
    EXPECT_EQ(app.Count("Loading version: 1.2.5"), 1);
    Send("UpdateMessage", std::string(" Update completed!"));
    // The two blanks are intended: one ends the prefix and the other opens the message, which is
    // logged untrimmed.
    EXPECT_EQ(app.Count("Loading:  Update completed!"), 1);
}

TEST_F(LoadingScreen, ProgressBodies) {
    // A pair gives value and maximum, shown as a count. A double sets the maximum back to 1 and is
    // shown as a percentage, so 0.45 reads "45%". The boolean false hides the bar.
    Send("UpdateProgress", std::pair<int, int>(0, 120));
    EXPECT_TRUE(bar->visible());
    EXPECT_EQ(bar->max(), 120);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->titleText(), "0/120");

    Send("UpdateProgress", 0.45);
    EXPECT_EQ(bar->max(), 1);
    EXPECT_DOUBLE_EQ(bar->value(), 0.45);
    EXPECT_EQ(bar->titleText(), "45%");

    Send("UpdateProgress", false);
    EXPECT_FALSE(bar->visible());

    // Anything else is only remembered as the status text.
    Send("UpdateProgress", 7);
    // The int matches none of the progress forms, so it turns into the text "7", and the bar stays
    // hidden with its last title.
    EXPECT_EQ(view->message, "7");
    EXPECT_FALSE(bar->visible());
    EXPECT_EQ(bar->titleText(), "45%");
}

TEST_F(LoadingScreen, ProgressLogStaysShortOnLongChecks) {
    // The 2001 messages may leave only a handful of lines, or a long file check would flood the
    // log.
    for (int i = 0; i <= 2000; ++i) Send("UpdateProgress", std::pair<int, int>(i, 2000));
    int lines = 0;
    // rfind from position 0 can match only at the start, so this counts lines with the prefix.
    // infos() returns a copy, which the loop keeps alive.
    for (auto& line : app.infos()) lines += line.rfind("Loading progress: ", 0) == 0;
    EXPECT_EQ(lines, 11);  // every tenth, 0/2000 to 2000/2000
    EXPECT_EQ(app.Count("Loading progress: 0/2000"), 1);
    EXPECT_EQ(app.Count("Loading progress: 2000/2000"), 1);
    Send("UpdateProgress", 0.0);  // a new phase logs its start
    EXPECT_EQ(app.Count("Loading progress: 0%"), 1);
}

TEST_F(LoadingScreen, InitializeFinishRemovesTheScreen) {
    // The raw pointers of the fixture dangle once the screen is gone, so weak references are taken
    // first. The shared pointer to the panel's UI keeps that object alive to be asked whether it
    // was disposed.
    orvel::Ref<orvel::GameObject> generator(&view->gameObject());
    orvel::Ref<AppView> ref(view);
    auto shown = panel->ui();
    Send("initializeFinish");
    app.engine->Step();
    EXPECT_FALSE(generator);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(shown->isDisposed());
    Send("UpdateMessage", std::string("late"));  // nobody listens any more
    EXPECT_EQ(app.Count("Loading: late"), 0);
}

// No scene is loaded and the object has no screen panel. The view still registers its messages and
// sets the frame rate, but logs nothing, and the 0.5 does not replace the status text.
TEST(LoadingScreenWithoutUi, OnlyRemembersTheStatus) {
    boottest::BootApp app(1280, 720, 1.0 / 30, {});
    auto* view = orvel::GameObject::Create("GlobalGenerator")->AddComponent<AppView>();
    // The cast is needed to reach ViewCommands, and holds only while the instance really is a
    // FrameworkController.
    auto& controller = static_cast<FrameworkController&>(FrameworkController::Instance());
    EXPECT_EQ(controller.ViewCommands(*view), AppView::MessageList());
    AppFacade::Instance().SendMessageCommand("UpdateMessage", std::string("Loading completed"));
    AppFacade::Instance().SendMessageCommand("UpdateProgress", 0.5);
    EXPECT_EQ(view->message, "Loading completed");
    app.engine->RunFrames(3);
    EXPECT_EQ(orvel::Application::targetFrameRate(), 30);
    EXPECT_TRUE(app.infos().empty());
    EXPECT_TRUE(app.problems().empty());
}

}  // namespace
