/*
 * Fills the dialog's content, funnels its buttons into one answer and runs the matching action
 * once the window is hidden. Open and OpenErrorPrompt set the fields and call Show; OnInit copies
 * them into the pane, and the show animation ends in OnShown, where a headless mode may answer. A
 * click reaches Answer, which stores the choice in isClickOK and calls Hide; the hide animation
 * ends in HideImmediately, and OnHide reads the choice, runs the action and disposes the window.
 * The flags answered_ and disposing_ keep a second answer or a disposal under way from running an
 * action again.
 */
#include "shell/widgets/DialogWindow.h"

#include <utility>

#include "orvel/Log.h"
#include "shell/config/LaunchOptions.h"
#include "tween/Tween.h"
#include "ui/Button.h"
#include "ui/Controller.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace {
constexpr const char* kPackage = "buildin";
constexpr const char* kItem = "DialogWin";
}  // namespace

std::shared_ptr<DialogWindow> DialogWindow::Open(std::string title, std::string infoStr, std::string okName,
                                                 Action okAction, std::optional<std::string> cancelName,
                                                 Action cancelAction) {
    auto dialog = std::make_shared<DialogWindow>();
    // OnInit copies the texts into the pane, so they have to be set before Show.
    dialog->title = std::move(title);
    dialog->infoStr = std::move(infoStr);
    dialog->okName = std::move(okName);
    dialog->okAction = std::move(okAction);
    // The layout follows whether a name was given, not its text: an empty string still counts as a
    // cancel button, while nullopt selects the one-button layout.
    dialog->hasCancel_ = cancelName.has_value();
    dialog->cancnelName = cancelName.value_or("");
    dialog->cancelAction = std::move(cancelAction);
    dialog->SetModal(true);  // before it reaches the root, which lays the modal layer under it
    dialog->Show();
    return dialog;
}

std::shared_ptr<DialogWindow> DialogWindow::OpenErrorPrompt(std::string infoStr, Action retryAction, Action quitAction) {
    auto dialog = std::make_shared<DialogWindow>();
    dialog->title = "Prompt";
    dialog->infoStr = std::move(infoStr);
    dialog->okName = "Try again";
    dialog->okAction = std::move(retryAction);
    dialog->hasCancel_ = true;
    dialog->cancnelName = "Quit";
    dialog->cancelAction = std::move(quitAction);
    dialog->isErrorPrompt = true;  // before it shows: a headless answer reads it then
    dialog->SetModal(true);
    dialog->Show();
    return dialog;
}

std::shared_ptr<ui::Button> DialogWindow::okButton() const {
    return contentPane() ? contentPane()->GetChild<ui::Button>("okBtn") : nullptr;
}
std::shared_ptr<ui::Button> DialogWindow::cancelButton() const {
    return contentPane() ? contentPane()->GetChild<ui::Button>("cancelBtn") : nullptr;
}
std::shared_ptr<ui::Button> DialogWindow::closeButton() const {
    return contentPane() ? std::dynamic_pointer_cast<ui::Button>(contentPane()->GetChildByPath("dialogBg.closeBtn"))
                         : nullptr;
}

void DialogWindow::OnInit() {
    auto pane = std::dynamic_pointer_cast<ui::Component>(ui::Packages::CreateObject(kPackage, kItem));
    if (!pane) {
        orvel::Log::Error(std::string("DialogWindow: no item 'ui://") + kPackage + "/" + kItem +
                          "' (is the package loaded?)");
        // An empty pane lets the rest of the setup run: the child lookups give null, and Press
        // then answers without a button.
        pane = std::make_shared<ui::Component>();
    }
    SetContentPane(pane);
    Center();
    // Scaling in and out turns around the window's centre.
    SetPivot(0.5f, 0.5f);

    if (auto field = pane->GetChild("title")) field->SetText(title);
    if (auto field = pane->GetChild("desTxt")) field->SetText(infoStr);
    // The buttons belong to this window's content, so handlers holding a shared pointer would keep
    // the window alive in a cycle.
    std::weak_ptr<DialogWindow> weak = As<DialogWindow>();
    // The outer call fixes the answer, and the lambda it returns is the click handler, so one
    // definition serves all three buttons.
    auto onClick = [weak](bool ok) {
        return [weak, ok](ui::EventContext&) {
            if (auto self = weak.lock()) self->Answer(ok);
        };
    };
    if (auto ok = okButton()) {
        ok->SetTitle(okName);
        ok->Clicked().Add(onClick(true));
    }
    if (auto cancel = cancelButton()) {
        cancel->SetTitle(cancnelName);
        cancel->Clicked().Add(onClick(false));
    }
    if (auto close = closeButton()) close->Clicked().Add(onClick(false));
    if (!hasCancel_)
        if (auto* layout = pane->GetController("dialogTypeCtrl")) layout->SetSelectedIndex(1);
}

void DialogWindow::DoShowAnimation() {
    SetScale(kHiddenScale, kHiddenScale);
    std::weak_ptr<DialogWindow> weak = As<DialogWindow>();
    tween::Between(kHiddenScale, 1.0f, kAnimationSeconds,
                   [weak](float s) {
                       if (auto self = weak.lock()) self->SetScale(s, s);
                   })
        .SetTarget(this)
        .OnComplete([weak] {
            // OnShown waits for the full scale, so shown_ and any headless answer come only after
            // the animation.
            if (auto self = weak.lock()) self->OnShown();
        });
}

void DialogWindow::OnShown() {
    ui::Window::OnShown();
    shown_ = true;
    isClickOK = false;
    orvel::Log::Info("OnShown");
    AnswerHeadless();
}

void DialogWindow::Answer(bool ok) {
    // One answer per dialog: later clicks during the hide animation change nothing.
    if (answered_ || !isShowing()) return;
    answered_ = true;
    isClickOK = ok;
    Hide();
}

void DialogWindow::DoHideAnimation() {
    // A show animation still running must not complete later and reset the answer.
    tween::KillByTarget(this);
    std::weak_ptr<DialogWindow> weak = As<DialogWindow>();
    // Starts from the current scale: a show animation cut off at 0.6 shrinks from 0.6 to 0.1
    // without a jump.
    tween::Animate([weak] { auto self = weak.lock(); return self ? self->scaleX() : kHiddenScale; },
                   [weak](float s) {
                       if (auto self = weak.lock()) self->SetScale(s, s);
                   },
                   kHiddenScale, kAnimationSeconds)
        .SetTarget(this)
        .OnComplete([weak] {
            if (auto self = weak.lock()) self->HideImmediately();
        });
}

void DialogWindow::OnHide() {
    auto keep = As<DialogWindow>();  // the root let go of the window; finish before it goes
    ui::Window::OnHide();
    shown_ = false;
    orvel::Log::Info("OnHide");
    // Taken off the root by its disposal or the app's quit: nobody answered, nothing runs.
    if (disposing_ || ui::Stage::isShuttingDown()) return;
    // A copy, because the action may itself dispose the dialog, which clears okAction and
    // cancelAction while the call is still running.
    Action action = isClickOK ? okAction : cancelAction;
    // Disposes on every way out, even when the action throws. Locals die in reverse order, so this
    // runs before `keep` lets go of the window.
    struct DisposeAtEnd {
        DialogWindow* self;
        ~DisposeAtEnd() { self->Dispose(); }
    } dispose{this};
    if (action) action();
}

void DialogWindow::Dispose() {
    if (isDisposed() || disposing_) return;
    // Set before the base class disposes, so that an OnHide raised from there returns without
    // running an action.
    disposing_ = true;
    tween::KillByTarget(this);
    if (questionTimer_) ui::Timers::Remove(questionTimer_);
    questionTimer_ = 0;
    if (question_) question_->Withdraw();
    question_.reset();
    // Drops whatever the actions captured, which may include a pointer to this dialog.
    okAction = nullptr;
    cancelAction = nullptr;
    ui::Window::Dispose();
}

void DialogWindow::Press(bool ok) {
    // Without a cancel button the close button is the one that cancels.
    std::shared_ptr<ui::Button> button = ok ? okButton() : hasCancel_ ? cancelButton() : closeButton();
    if (!button) {
        Answer(ok);
        return;
    }
    // A click as the stage makes it, so the buttons' own handlers decide what happens.
    ui::EventContext click;
    button->BubbleEvent(ui::events::Click, click);
}

void DialogWindow::AnswerHeadless() {
    const std::string& mode = LaunchOptions::Get().dialog;
    if (mode == "ask") {
        // A question still waiting is not asked a second time.
        if (question_) return;
        std::string text = "[dialog] " + title + "\n  " + infoStr;
        // The confirm label goes first, so choice 0 means ok below.
        question_ = TerminalPrompt::Current().Ask(std::move(text), {okName, hasCancel_ ? cancnelName : "close"});
        std::weak_ptr<DialogWindow> weak = As<DialogWindow>();
        // Polls for the reply on each update instead of blocking, so the stage keeps running while
        // the terminal waits.
        questionTimer_ = ui::Timers::AddUpdate(
            [weak](double) {
                auto self = weak.lock();
                if (!self || !self->question_) return;
                if (auto choice = self->question_->Answer()) {
                    // The timer and the question go before Press, so that no later tick can take
                    // the same reply again.
                    ui::Timers::Remove(self->questionTimer_);
                    self->questionTimer_ = 0;
                    self->question_.reset();
                    self->LogAnswer(*choice == 0, "typed");
                    self->Press(*choice == 0);
                }
            },
            weak);
        return;
    }
    // Any other mode leaves the dialog to the user's clicks.
    if (mode != "ok" && mode != "cancel" && mode != "end") return;
    // With "end", an error prompt gives false and any other dialog true; "ok" confirms error
    // prompts as well.
    bool ok = mode == "ok" || (mode == "end" && !isErrorPrompt);
    LogAnswer(ok, "--dialog " + mode);
    Press(ok);
}

void DialogWindow::LogAnswer(bool ok, const std::string& how) const {
    // Names the same button that Press picks.
    std::string label = ok ? okName : hasCancel_ ? cancnelName : "close";
    orvel::Log::Info("Dialog \"" + title + "\": " + infoStr + " -> " + label + " (" + how + ")");
}
