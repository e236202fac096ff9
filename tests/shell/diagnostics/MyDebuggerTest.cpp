// The debug console: capture, counters, colours, "Clear", the switch, and its window.
#include "shell/diagnostics/MyDebugger.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/gui/GUIPass.h"

namespace {

constexpr orvel::Color kWhite{1, 1, 1, 1}, kYellow{1, 1, 0, 1}, kRed{1, 0, 0, 1};
// The numbers LogHandler takes as its third argument. kError and kException are both stored as
// "Error".
enum EngineLogType { kError = 0, kAssert = 1, kWarning = 2, kLog = 3, kException = 4 };

class MyDebuggerTest : public ::testing::Test {
protected:
    // The lambda is called in place, because the options have to be complete before the engine is
    // constructed.
    orvel::Engine engine{[] {
        orvel::EngineOptions o;
        o.fixedDelta = 1.0 / 30;
        return o;
    }()};
    // Declared after the engine, since creating objects needs one.
    MyDebugger* debugger = orvel::GameObject::Create("Debugger")->AddComponent<MyDebugger>();

    MyDebuggerTest() { orvel::Log::SetConsoleEnabled(false); }
    // The console switch is static and outlives this fixture, so it is turned back on for whatever
    // runs next.
    ~MyDebuggerTest() override { orvel::Log::SetConsoleEnabled(true); }

    // Equals the size of the list as long as each entry has a known kind.
    int Sum() const {
        return debugger->infoLogCount() + debugger->warningLogCount() + debugger->errorLogCount() + debugger->fatalLogCount();
    }
    // Needs the exact text. The pointer leads into the last drawn frame, so use it before running
    // more frames.
    const orvel::GUIWidget* Find(std::string_view kind, std::string_view text) {
        for (const auto& w : orvel::GUIPass::lastFrame())
            if (w.kind == kind && w.text == text) return &w;
        return nullptr;
    }
    // For texts whose end changes, such as "FPS:" followed by the current rate.
    const orvel::GUIWidget* FindPrefix(std::string_view kind, std::string_view prefix) {
        for (const auto& w : orvel::GUIPass::lastFrame())
            if (w.kind == kind && w.text.starts_with(prefix)) return &w;
        return nullptr;
    }
    // Taps the centre: x 10 and width 120 give 70. The frames afterwards let the press take effect
    // and be drawn, so widget pointers found earlier are stale on return. A null widget fails here
    // and sends no tap.
    void Tap(const orvel::GUIWidget* w) {
        ASSERT_TRUE(w);
        orvel::GUIPass::Tap({w->rect.x + w->rect.width / 2, w->rect.y + w->rect.height / 2});
        engine.RunFrames(3);
    }
};

TEST_F(MyDebuggerTest, TheListKeepsAtMost3001EntriesAndTheCountersSumToItsSize) {
    engine.Step();
    // The four kinds take turns, so all four counters take part in the dropping.
    for (int i = 0; i < 3010; ++i) debugger->LogHandler("m" + std::to_string(i), "", i % 4 == 0 ? kLog : i % 4 == 1 ? kWarning : i % 4 == 2 ? kError : kAssert);
    const auto& logs = debugger->logInformations();
    EXPECT_EQ(logs.size(), 3001u);
    // Of 3010 entries nine are dropped, m0 to m8. Each drop also has to lower the counter of its
    // own kind, or the sum would stay at 3010.
    EXPECT_EQ(Sum(), 3001);
    EXPECT_EQ(logs.front().message, "m9");  // the oldest nine were dropped
    EXPECT_EQ(logs.back().message, "m3009");
    EXPECT_EQ(logs.back().time.size(), 8u);  // HH:mm:ss
}

TEST_F(MyDebuggerTest, EngineTypesMapToStoredTypesAndColourTheFrameRateButton) {
    engine.Step();
    struct Case {
        int type;
        const char* stored;
        orvel::Color colourAfter;
    };
    // Cumulative: an assertion alone leaves white, a warning makes yellow, an error red, and
    // nothing later brings yellow back.
    const Case cases[] = {
        {kAssert, "Fatal", kWhite}, {kLog, "Info", kWhite}, {kWarning, "Warning", kYellow},
        {kException, "Error", kRed}, {kWarning, "Warning", kRed}, {kError, "Error", kRed},
    };
    // The cases share one debugger and build on each other, so their order matters.
    for (const Case& c : cases) {
        debugger->LogHandler("x", "trace", c.type);
        EXPECT_EQ(debugger->logInformations().back().type, c.stored) << c.type;
        EXPECT_EQ(debugger->fpsColor(), c.colourAfter) << c.type;
    }
    EXPECT_EQ(debugger->fatalLogCount(), 1);
    // One from kException and one from kError.
    EXPECT_EQ(debugger->errorLogCount(), 2);
    debugger->LogHandler("odd", "", 9);  // an unknown kind: kept without a type or a count
    EXPECT_EQ(debugger->logInformations().back().type, "");
    // Six from the table; the odd entry is in the list but in no counter.
    EXPECT_EQ(Sum(), 6);
}

TEST_F(MyDebuggerTest, CapturesTheAppsLogWithUncaughtExceptionsAsErrors) {
    engine.Step();
    // Goes through the engine's log and not LogHandler, which shows that the debugger is listening
    // to it.
    orvel::Log::Warning("careful");
    orvel::Log::Exception("it broke", "at Broken.OnUpdate");
    orvel::Log::Assert("never");
    const auto& logs = debugger->logInformations();
    ASSERT_EQ(logs.size(), 3u);
    // Entries keep the order of the calls, so index 1 is the exception.
    EXPECT_EQ(logs[1].type, "Error");
    EXPECT_EQ(logs[1].stackTrace, "at Broken.OnUpdate");
    EXPECT_EQ(logs[2].type, "Fatal");
    EXPECT_EQ(debugger->fpsColor(), kRed);
}

struct Broken : orvel::Component {
    // Throws on every update, so each frame with this component logs again.
    void OnUpdate() override { throw std::runtime_error("out of range"); }
};

TEST_F(MyDebuggerTest, AnExceptionOutOfAComponentIsAnErrorEntry) {
    engine.Step();
    orvel::GameObject::Create("Broken")->AddComponent<Broken>();
    // The exception does not leave Step; it ends up as a log entry instead.
    engine.Step();
    ASSERT_FALSE(debugger->logInformations().empty());
    const LogData& entry = debugger->logInformations().back();
    EXPECT_EQ(entry.type, "Error");
    // Searches within the message, which may hold more than the exception's own text.
    EXPECT_NE(entry.message.find("out of range"), std::string::npos) << entry.message;
    EXPECT_EQ(debugger->fpsColor(), kRed);
}

TEST_F(MyDebuggerTest, ExpandsOnTheFrameRateButtonAndClearResetsWhileExpanded) {
    engine.Step();
    EXPECT_EQ(debugger->windowRect(), (orvel::Rect{0, 0, 150, 90}));
    orvel::Log::Error("bad");
    // Draws a frame with the error in it; the widgets below are read from that frame.
    engine.Step();
    const orvel::GUIWidget* fps = FindPrefix("button", "FPS:");
    ASSERT_TRUE(fps);
    EXPECT_EQ(fps->color, kRed);
    // 80 times 1.5 gives 120, which fits the collapsed window's width of 150.
    EXPECT_EQ(fps->rect.width, 80 * 1.5f);
    ASSERT_TRUE(Find("window", "DEBUGGER"));
    Tap(fps);
    EXPECT_TRUE(debugger->expansion());
    EXPECT_EQ(debugger->windowRect().width, 900);
    EXPECT_EQ(debugger->windowRect().height, 540);
    ASSERT_TRUE(Find("toggle", "Error [1]"));
    EXPECT_TRUE(Find("label", "[Error] "));
    // The entry is drawn as two labels, its type and its message, and the message takes the colour
    // of its kind.
    EXPECT_EQ(Find("label", "bad")->color, kRed);

    // Clear empties the list, the counters and the selection and brings back white, but leaves the
    // window open.
    Tap(Find("button", "Clear"));
    EXPECT_TRUE(debugger->expansion());
    EXPECT_TRUE(debugger->logInformations().empty());
    EXPECT_EQ(Sum(), 0);
    // -1 stands for no selected entry.
    EXPECT_EQ(debugger->currentLogIndex(), -1);
    EXPECT_EQ(debugger->fpsColor(), kWhite);
    EXPECT_TRUE(Find("toggle", "Error [0]"));

    Tap(Find("button", "System"));
    EXPECT_EQ(debugger->debugType(), DebugType::System);
    EXPECT_TRUE(FindPrefix("label", "操作系统："));
    // Looked up again because the earlier pointer belongs to a frame that has been replaced.
    Tap(FindPrefix("button", "FPS:"));
    EXPECT_FALSE(debugger->expansion());
    EXPECT_EQ(debugger->windowRect().width, 150);
}

TEST_F(MyDebuggerTest, SelectingAnEntryShowsItsMessageAndStack) {
    engine.Step();
    // The entries are listed only in the expanded window, so it is opened first.
    Tap(FindPrefix("button", "FPS:"));
    debugger->LogHandler("first", "stack one", kLog);
    debugger->LogHandler("second", "stack two", kWarning);
    engine.Step();
    const auto& widgets = orvel::GUIPass::lastFrame();
    std::vector<const orvel::GUIWidget*> rowToggles;
    // Row toggles have no text, unlike the counter toggles such as "Error [1]".
    for (const auto& w : widgets)
        if (w.kind == "toggle" && w.text.empty()) rowToggles.push_back(&w);
    ASSERT_EQ(rowToggles.size(), 2u);
    Tap(rowToggles[1]);
    EXPECT_EQ(debugger->currentLogIndex(), 1);
    // Message and stack share one label, with a blank line between them.
    EXPECT_TRUE(Find("label", "second\r\n\r\nstack two"));
}

TEST_F(MyDebuggerTest, SwitchedOffItCapturesAndDrawsNothing) {
    // Set before the first frame, so the component never runs a frame switched on.
    debugger->AllowDebugging = false;
    engine.RunFrames(2);
    orvel::Log::Error("unseen");
    // Both ways in are tried, the engine's log and the direct call; neither may store an entry.
    debugger->LogHandler("unseen", "", kError);
    EXPECT_TRUE(debugger->logInformations().empty());
    EXPECT_EQ(debugger->fpsColor(), kWhite);
    EXPECT_TRUE(orvel::GUIPass::lastFrame().empty());
}

}  // namespace
