/*
 * Drives a modal prompt through a real engine and checks which answer it reports, and when. Tests
 * open a dialog whose two actions bump counters, answer it, then step frames until the closing
 * animation has run. The answer comes from simulated touches, from a launch option that picks a
 * button by itself, or from text on standard input, which a pipe replaces. That launch option
 * outlives a single test, so SetUp puts it back to "none" each time, and a test that wants another
 * mode sets it before opening its dialog.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/config/LaunchOptions.h"
#include "shell/boot/Main.h"
#include "shell/boot/ShellInstall.h"
#include "shell/widgets/DialogWindow.h"
#include "ui/Button.h"
#include "ui/Controller.h"
#include "ui/Graph.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "tests/support/LogCapture.h"

namespace {

const std::string kMinimalApp = std::string(GAMESHELL_SOURCE_DIR) + "/examples/minimal";

class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::EngineOptions options;
        // One frame is a thirtieth of a second, so RunFrames(15) plays half a second of animation.
        options.fixedDelta = 1.0 / 30;
        options.appPackagePath = kMinimalApp;
        options.app.screenWidth = 1280;
        options.app.screenHeight = 720;
        engine = std::make_unique<orvel::Engine>(options);
        InstallShell(*engine);
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        ASSERT_NE(ui::Packages::Add("UI/buildin", &Main::LoadUIPackageAsset), nullptr);
        LaunchOptions::Get().dialog = "none";
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so the log would go before the engine. Resetting
        // here ends the engine while the log and the counters captured by the dialog's actions
        // still exist. If a test has already reset it, this does nothing.
        engine.reset();
    }

    // Without a cancel label the dialog takes its one-button layout, but the cancel action is
    // still passed, because the close button can run it. Both actions capture the fixture and must
    // not run after it is gone.
    std::shared_ptr<DialogWindow> Open(bool withCancel, bool withCancelAction = true) {
        auto dialog = DialogWindow::Open(
            "Prompt", "Download 12 MB?", "OK", [this] { ++oks; },
            withCancel ? std::optional<std::string>("Cancel") : std::nullopt,
            withCancelAction ? DialogWindow::Action([this] { ++cancels; }) : nullptr);
        return dialog;
    }
    // A failed assertion returns from this helper only; the calling test carries on.
    void UntilShown(const DialogWindow& dialog) {
        ASSERT_TRUE(engine->RunUntil([&] { return dialog.isShown(); }, 30));
    }
    // A finger on the middle of the button, as a player taps it.
    static void Tap(const ui::Element& button) {
        // The stage takes global positions, so the button's local middle is converted first: for a
        // 60 x 60 button that is (30, 30) plus wherever the button stands. Begin and end come with
        // no frame between them.
        orvel::Vector2 p = button.LocalToGlobal({button.width() / 2, button.height() / 2});
        ui::Stage::TouchBegin(7, p.x, p.y);
        ui::Stage::TouchEnd(7, p.x, p.y);
    }
    int Count(std::string_view line) const {
        int n = 0;
        for (auto& l : log.Lines()) n += l == line;
        return n;
    }

    std::unique_ptr<orvel::Engine> engine;
    ::test::LogCapture log;
    int oks = 0, cancels = 0;

private:
};

TEST_F(Dialog, ConfirmRunsTheOkActionOnce) {
    auto dialog = Open(true);
    EXPECT_TRUE(dialog->isShowing());
    EXPECT_TRUE(dialog->modal());
    ASSERT_TRUE(ui::Root::Instance().hasModalWindow());
    // The modal layer must lie directly beneath the dialog: it covers everything else on the root
    // but not the dialog itself.
    EXPECT_EQ(ui::Root::Instance().GetChildIndex(ui::Root::Instance().modalLayer().get()) + 1,
              ui::Root::Instance().GetChildIndex(dialog.get()));
    // No frame has run since Open, so the dialog still has the scale its show animation starts
    // from.
    EXPECT_FLOAT_EQ(dialog->scaleX(), DialogWindow::kHiddenScale);
    auto pane = dialog->contentPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetChild("title")->text(), "Prompt");
    EXPECT_EQ(pane->GetChild("desTxt")->text(), "Download 12 MB?");
    EXPECT_EQ(dialog->okButton()->title(), "OK");
    EXPECT_EQ(dialog->cancelButton()->title(), "Cancel");
    EXPECT_EQ(pane->GetController("dialogTypeCtrl")->selectedIndex(), 0);
    // Centred on the root.
    EXPECT_FLOAT_EQ(dialog->x(), (1280 - dialog->width()) / 2);

    UntilShown(*dialog);
    EXPECT_FLOAT_EQ(dialog->scaleX(), 1);
    EXPECT_EQ(Count("OnShown"), 1);

    Tap(*dialog->okButton());
    // Further taps while it shrinks change nothing.
    Tap(*dialog->cancelButton());
    Tap(*dialog->okButton());
    // Two frames catch the dialog partly shrunk. The twelve that follow bring the total to 14,
    // about 0.47 s, by which time it must be hidden and its action run.
    engine->RunFrames(2);
    EXPECT_LT(dialog->scaleX(), 1);
    EXPECT_EQ(oks, 0);  // only once hidden
    engine->RunFrames(12);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(dialog->isShowing());
    // The test's own shared pointer keeps the object alive, so it can still be queried after
    // disposal.
    EXPECT_TRUE(dialog->isDisposed());
    EXPECT_FALSE(ui::Root::Instance().hasModalWindow());
    EXPECT_EQ(Count("OnHide"), 1);
}

TEST_F(Dialog, CancelButtonRunsTheCancelAction) {
    auto dialog = Open(true);
    UntilShown(*dialog);
    Tap(*dialog->cancelButton());
    engine->RunFrames(15);
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog->isDisposed());
}

TEST_F(Dialog, OneButtonLayoutCloseButtonCancels) {
    auto dialog = Open(false);
    auto pane = dialog->contentPane();
    EXPECT_EQ(pane->GetController("dialogTypeCtrl")->selectedIndex(), 1);
    // The cancel button exists in this layout too; page 1 of the controller merely hides it.
    EXPECT_FALSE(dialog->cancelButton()->visibleByController());
    EXPECT_FLOAT_EQ(dialog->okButton()->x(), 230);  // centred
    UntilShown(*dialog);
    Tap(*dialog->closeButton());
    engine->RunFrames(15);
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog->isDisposed());
}

TEST_F(Dialog, AnswerDuringTheShowAnimationKeepsTheAnswer) {
    auto dialog = Open(true);
    // Two frames, about 0.07 s, leave the show animation unfinished. An answer given now cuts it
    // short, which is why "OnShown" is expected to stay out of the log.
    engine->RunFrames(2);
    ASSERT_FALSE(dialog->isShown());
    Tap(*dialog->okButton());
    engine->RunFrames(20);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(Count("OnShown"), 0);
}

struct HeadlessCase {
    const char* mode;
    bool withCancel;
    // The number of times each action is expected to run.
    int oks, cancels;
};

class HeadlessDialog : public Dialog, public ::testing::WithParamInterface<HeadlessCase> {};

TEST_P(HeadlessDialog, AnswersOnceShownThroughTheButtons) {
    const HeadlessCase& c = GetParam();
    LaunchOptions::Get().dialog = c.mode;
    auto dialog = Open(c.withCancel);
    // Forty frames, about 1.3 s, must cover showing, the automatic answer and hiding, with no
    // touch sent. One "OnShown" line proves that the answer waits for the show animation to end.
    engine->RunFrames(40);
    EXPECT_EQ(oks, c.oks);
    EXPECT_EQ(cancels, c.cancels);
    EXPECT_TRUE(dialog->isDisposed());
    EXPECT_EQ(Count("OnShown"), 1);
    EXPECT_EQ(Count("OnHide"), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, HeadlessDialog,
                         ::testing::Values(HeadlessCase{"ok", true, 1, 0}, HeadlessCase{"cancel", true, 0, 1},
                                           HeadlessCase{"ok", false, 1, 0}, HeadlessCase{"cancel", false, 0, 1}),
                         [](const auto& info) {
                             // Test names must be unique, and each mode appears twice, so the
                             // layout is appended: "okTwoButtons" and "okOneButton".
                             return std::string(info.param.mode) + (info.param.withCancel ? "TwoButtons" : "OneButton");
                         });

TEST_F(Dialog, CancelWithoutActionOnlyCloses) {
    LaunchOptions::Get().dialog = "cancel";
    // The cancel action is empty here, so answering must skip the call and still dispose of the
    // dialog.
    auto dialog = Open(false, false);
    engine->RunFrames(40);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(dialog->isDisposed());
}

TEST_F(Dialog, DisposedOrQuitUnansweredRunsNoAction) {
    auto disposed = Open(true);
    UntilShown(*disposed);
    // Disposing directly bypasses the buttons, so it counts as no answer.
    disposed->Dispose();
    auto open = Open(true);
    UntilShown(*open);
    engine.reset();  // the app quits with the dialog up
    EXPECT_EQ(oks + cancels, 0);
}

TEST_F(Dialog, WithoutThePackageItStillCloses) {
    // SetUp has loaded the package, so it is removed again before the dialog opens. The mode
    // supplies the answer, as there is no designed button to tap.
    ui::Packages::RemoveAll();
    LaunchOptions::Get().dialog = "ok";
    auto dialog = Open(true);
    engine->RunFrames(40);
    EXPECT_EQ(oks, 1);
    EXPECT_TRUE(dialog->isDisposed());
}

// The terminal answers through the process's standard input, here a pipe.
class AskedDialog : public Dialog {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        // The original input is duplicated before descriptor 0 is overwritten, or it could not be
        // restored. Once 0 refers to the pipe, the extra read descriptor is closed.
        savedStdin_ = ::dup(0);
        ::dup2(fds_[0], 0);
        ::close(fds_[0]);
        Dialog::SetUp();
        LaunchOptions::Get().dialog = "ask";
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        // The order matters: closing the write end gives a waiting reader its end of input, the
        // base then joins it, and only after that is the real standard input put back. Restored
        // earlier, the reader could consume the real input.
        CloseInput();
        Dialog::TearDown();  // joins the reader
        printed = testing::internal::GetCapturedStdout();
        if (HasFailure()) std::fputs(printed.c_str(), stderr);
        ::dup2(savedStdin_, 0);
        ::close(savedStdin_);
    }
    // No newline is added, so callers include one for each line they type.
    void Type(const std::string& text) { ASSERT_EQ(::write(fds_[1], text.data(), text.size()), ssize_t(text.size())); }
    void CloseInput() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        // Marks the end as closed, so the second call from TearDown cannot close a descriptor
        // number that has since been reused.
        fds_[1] = -1;
    }
    // Frames go on while the reader waits; the answer arrives in some later frame.
    bool RunUntilClosed(const DialogWindow& dialog) {
        // The sleeps give the reader thread time to deliver. In total they allow at least three
        // seconds before the wait is given up.
        for (int i = 0; i < 3000; ++i) {
            engine->Step();
            if (dialog.isDisposed()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::string printed;

private:
    int fds_[2] = {-1, -1};
    int savedStdin_ = -1;
};

TEST_F(AskedDialog, TypedChoiceClicksItsButton) {
    auto dialog = Open(true);
    UntilShown(*dialog);
    engine->RunFrames(5);
    EXPECT_FALSE(dialog->isDisposed());  // waiting, frames go on
    // "maybe" names no button and is passed over; "2" picks the second one, Cancel.
    Type("maybe\n2\n");
    ASSERT_TRUE(RunUntilClosed(*dialog));
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(cancels, 1);
}

TEST_F(AskedDialog, EndOfInputCancels) {
    auto dialog = Open(false);
    UntilShown(*dialog);
    CloseInput();
    ASSERT_TRUE(RunUntilClosed(*dialog));
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(cancels, 1);
}

TEST_F(AskedDialog, QuitWhileWaitingEndsTheReader) {
    auto dialog = Open(true);
    UntilShown(*dialog);
    engine->RunFrames(3);
    auto started = std::chrono::steady_clock::now();
    // The reader has neither a line nor an end of input to wake it, so the engine's shutdown must
    // stop it by itself, within the two seconds allowed below.
    engine.reset();  // input still open: the reader must not hold the quit up
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(oks + cancels, 0);
}

}  // namespace
