// The immediate-mode GUI: layout, input injected as pointer events, the recorded widgets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/LogEvent.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "orvel/gui/GUI.h"
#include "orvel/gui/GUIPass.h"
#include "tests/orvel/core/TestEngine.h"

namespace orvel {
namespace {

// Member order matters: the engine must exist before the host object can be created, and the owner
// needs the host. The registered drawer calls whatever draw holds at that moment, so a test can
// replace it after set-up.
class GuiTest : public ::testing::Test {
protected:
    Engine engine{test::FixedStep()};
    GameObject* host = GameObject::Create("Host");
    Component* owner = host->AddComponent<Component>();
    std::function<void()> draw = [] {};

    void SetUp() override {
        GUIPass::AddDrawer(*owner, [this] { draw(); });
        engine.Step();
    }
    // Gives the first widget of the last frame that matches both kind and text, or null. With
    // equal widgets, such as two scroll views without text, the one recorded earlier wins.
    const GUIWidget* Find(std::string_view kind, std::string_view text) {
        for (const auto& w : GUIPass::lastFrame())
            if (w.kind == kind && w.text == text) return &w;
        return nullptr;
    }
    static Vector2 Centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
};

TEST_F(GuiTest, AButtonTappedRunsItsActionOnce) {
    int runs = 0;
    draw = [&] {
        if (GUILayout::Button("Go", {80, 30})) ++runs;
        GUILayout::Button("Other", {80, 30});
    };
    engine.Step();
    const GUIWidget* go = Find("button", "Go");
    ASSERT_TRUE(go);
    GUIPass::Tap(Centre(go->rect));
    // Several frames, so a button that kept reporting its tap would be counted more than once.
    engine.RunFrames(5);
    EXPECT_EQ(runs, 1);

    // Pressed on one button and released on another: neither runs.
    const GUIWidget* other = Find("button", "Other");
    ASSERT_TRUE(other);
    GUIPass::Inject({PointerEventKind::Down, Centre(other->rect)});
    GUIPass::Inject({PointerEventKind::Up, Centre(go->rect)});
    engine.RunFrames(3);
    EXPECT_EQ(runs, 1);
}

TEST_F(GuiTest, RowsLayWidgetsLeftToRightAndColumnsTopToBottom) {
    draw = [&] {
        GUI::Window(3, {10, 10, 300, 200}, [](int) {
            GUILayout::BeginHorizontal();
            GUILayout::Button("A", {50, 30});
            GUILayout::Button("B", {60, 20});
            GUILayout::EndHorizontal();
            GUILayout::Label("Below");
        }, "Title");
    };
    engine.Step();
    const GUIWidget *a = Find("button", "A"), *b = Find("button", "B"), *below = Find("label", "Below");
    ASSERT_TRUE(a && b && below);
    EXPECT_EQ(a->window, 3);
    // One unit of slack is allowed. A starts at x and is 50 wide, so B has to begin beyond x + 49.
    EXPECT_GT(b->rect.x, a->rect.x + a->rect.width - 1);
    EXPECT_EQ(b->rect.y, a->rect.y);
    EXPECT_GE(below->rect.y, a->rect.y + 30);  // below the row's tallest widget
    EXPECT_EQ(below->rect.x, a->rect.x);
    // The label is stretched to 300 - 8 = 292, while the buttons in the row keep the 50 and 60
    // they asked for.
    EXPECT_EQ(below->rect.width, 300 - 8);      // a column's widget takes its width
    ASSERT_TRUE(Find("window", "Title"));
}

TEST_F(GuiTest, DraggingTheStripMovesTheWindowAndTheRectangleComesBack) {
    Rect rect{0, 0, 150, 90};
    // The caller owns the rectangle: each frame passes it in and stores what comes back, and
    // without that the move would be lost. The drag strip is 20 high and far wider than the
    // window, so the whole top edge drags.
    draw = [&] { rect = GUI::Window(0, rect, [](int) { GUI::DragWindow({0, 0, 10000, 20}); }, "W"); };
    // The pointer moves by (200, 100), which takes the window from (0, 0) to (200, 100) with its
    // size unchanged.
    GUIPass::Drag({20, 10}, {220, 110});
    engine.RunFrames(4);
    EXPECT_EQ(rect, (Rect{200, 100, 150, 90}));
    // A press below the strip does not drag.
    GUIPass::Drag({210, 170}, {400, 400});
    engine.RunFrames(4);
    EXPECT_EQ(rect, (Rect{200, 100, 150, 90}));
}

TEST_F(GuiTest, TogglesFlipAndScrollViewsClipAndScroll) {
    bool on = true;
    Vector2 scroll{0, 0}, scroll2{0, 0};
    draw = [&] {
        on = GUILayout::Toggle(on, "Flag", {100, 20});
        // The scroll position is also kept by the caller. Ten rows in a view 50 high overflow it,
        // so there is something to clip.
        scroll = GUILayout::BeginScrollView(scroll, GUI::Style("Box"), {0, 50});
        for (int i = 0; i < 10; ++i) GUILayout::Label("row" + std::to_string(i));
        GUILayout::EndScrollView();
        scroll2 = GUILayout::BeginScrollView(scroll2, GUI::Style("Box"), {0, 50});
        for (int i = 0; i < 10; ++i) {
            // Asks whether the next row would show, and if not reserves 20 units instead of
            // drawing. Skipping without the space would shorten the content and change how far it
            // can scroll.
            if (GUILayout::Visible({})) GUILayout::Label("fast" + std::to_string(i));
            else GUILayout::Space(20);
        }
        GUILayout::EndScrollView();
    };
    engine.Step();
    ASSERT_TRUE(Find("toggle", "Flag"));
    EXPECT_TRUE(Find("toggle", "Flag")->on);
    GUIPass::Tap(Centre(Find("toggle", "Flag")->rect));
    engine.RunFrames(3);
    EXPECT_FALSE(on);

    EXPECT_FALSE(Find("label", "row0")->clipped);
    EXPECT_TRUE(Find("label", "row9")->clipped);
    // Rows left out as room leave the content as long: both views scroll alike.
    EXPECT_TRUE(Find("label", "fast0"));
    EXPECT_FALSE(Find("label", "fast9"));
    const GUIWidget* view = Find("scrollview", "");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->style, "Box");
    // Far more than the content's length, so the result shows the limit and not the amount asked
    // for.
    GUIPass::Inject({PointerEventKind::Scroll, Centre(view->rect), 1000});
    engine.RunFrames(2);
    EXPECT_GT(scroll.y, 0);
    EXPECT_LT(scroll.y, 10 * 24);  // held within the content
    EXPECT_TRUE(Find("label", "row0")->clipped);
    EXPECT_FALSE(Find("label", "row9")->clipped);
    // Starts from a real widget so that the pointer is never null, then settles on a scroll view
    // lower than the first one.
    const GUIWidget* second = &GUIPass::lastFrame().back();
    for (const auto& w : GUIPass::lastFrame())
        if (w.kind == "scrollview" && w.rect.y > view->rect.y) second = &w;
    GUIPass::Inject({PointerEventKind::Scroll, Centre(second->rect), 1000});
    engine.RunFrames(2);
    EXPECT_EQ(scroll2, scroll);
    // A row that was skipped is not recorded at all, so it is missing here, whereas row0 is
    // present and flagged as clipped.
    EXPECT_FALSE(Find("label", "fast0"));
    EXPECT_TRUE(Find("label", "fast9"));
}

TEST_F(GuiTest, ColoursTintWidgetsAndTheDumpWritesEachWidgetAsALine) {
    std::string path = ::testing::TempDir() + "/gui-dump.txt";
    ASSERT_TRUE(GUIPass::SetDumpFile(path));
    GUIStyle orange = GUI::Style("Label");
    orange.textColor = {1, 0.5f, 0, 1};
    draw = [&] {
        GUI::SetColor({1, 1, 0, 1});
        GUI::Label({5, 6, 70, 20}, "say \"hi\"\n", orange);
        // Back to white, so the tint applies to the label only.
        GUI::SetColor({1, 1, 1, 1});
    };
    // Both frames draw the same thing: the first is written out in full and the second as a short
    // "unchanged" line.
    engine.RunFrames(2);
    ASSERT_TRUE(GUIPass::SetDumpFile(""));
    // The product of yellow (1, 1, 0) and the style's (1, 0.5, 0) is (1, 0.5, 0).
    EXPECT_EQ(GUIPass::lastFrame().at(0).color, (Color{1, 0.5f, 0, 1}));
    std::ifstream in(path);
    std::string line, again;
    std::getline(in, line);
    std::getline(in, again);
    // Quotes and the newline are escaped, which keeps each widget on one line. Window -1 stands
    // for a label drawn outside a window.
    EXPECT_NE(line.find(" label \"say \\\"hi\\\"\\n\" 5,6 70x20 rgba(1,0.5,0,1) style=Label window=-1"), std::string::npos) << line;
    EXPECT_EQ(again, std::to_string(Time::frameCount()) + " unchanged");
}

TEST_F(GuiTest, ADrawerOfADestroyedOrDisabledComponentDrawsNothing) {
    draw = [] { GUILayout::Label("here"); };
    engine.Step();
    EXPECT_EQ(GUIPass::lastFrame().size(), 1u);
    owner->SetEnabled(false);
    engine.Step();
    EXPECT_TRUE(GUIPass::lastFrame().empty());
    owner->SetEnabled(true);
    // Enabled again first, so that it is the destruction, and not the disabled state, that
    // silences the drawer.
    Destroy(host);
    engine.RunFrames(2);
    EXPECT_TRUE(GUIPass::lastFrame().empty());
}

TEST(LogEventTest, CarriesTheTypeAndStackOfEachMessage) {
    Engine engine{test::FixedStep()};
    std::vector<std::string> seen;
    // Arguments are the message, its stack and a number for the type. The expected list below
    // fixes the numbers: 0 error, 1 assert, 2 warning, 3 info, 4 exception.
    uint64_t id = LogEvent::Subscribe([&](const std::string& condition, const std::string& stack, int type) {
        seen.push_back(std::to_string(type) + ":" + condition + ":" + stack);
    });
    Log::SetConsoleEnabled(false);
    Log::Error("e");
    Log::Assert("a", "at x");
    Log::Warning("w");
    Log::Info("i");
    Log::Exception("x", "at y");
    // Joined at once, so the message has been logged by now; only its delivery waits for the
    // engine's thread.
    std::thread([] { Log::Info("from a worker"); }).join();
    EXPECT_EQ(seen.size(), 5u);  // the worker's arrives with the next frame
    engine.Step();
    Log::SetConsoleEnabled(true);
    LogEvent::Unsubscribe(id);
    // Logged after unsubscribing, so it must not appear in the list.
    Log::Info("after");
    EXPECT_EQ(seen, (std::vector<std::string>{"0:e:", "1:a:at x", "2:w:", "3:i:", "4:x:at y", "3:from a worker:"}));
}

}  // namespace
}  // namespace orvel
