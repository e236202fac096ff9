#pragma once
// The shell's own modal confirm dialog (the item "DialogWin" of the built-in package "buildin"):
// a title, a text, a confirm button and a cancel button (or, without a cancel name, the confirm
// button alone). The close button in the corner cancels too. The window grows in when shown
// and shrinks out when answered; once hidden it calls the action of the answer and disposes
// itself.
//
//   DialogWindow::Open("Prompt", "Network error, please check your network!",
//                      "Try again", [] { Retry(); }, "Quit", [] { Quit(); });
//
// Headless runs answer it as the launch option says (LaunchOptions::dialog): "ok" and "cancel"
// click the confirm or the cancelling button as soon as the window is shown; "end" cancels an
// error prompt (its "Quit") and confirms any other dialog; "ask" prints the question on the
// terminal and clicks what the answer names.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/widgets/TerminalPrompt.h"
#include "ui/Window.h"

namespace ui {
class Button;
}

class DialogWindow : public ui::Window {
public:
    using Action = std::function<void()>;

    std::string title;
    std::string infoStr;
    std::string okName;
    std::string cancnelName;  // the cancel label
    Action okAction;
    Action cancelAction;
    bool isClickOK = false;
    // A failure the player may retry or quit ("Try again" / "Quit"): `--dialog end` quits on it.
    bool isErrorPrompt = false;

    // Shows a new dialog. Without a cancel name it has the one-button layout.
    static std::shared_ptr<DialogWindow> Open(std::string title, std::string infoStr, std::string okName,
                                              Action okAction, std::optional<std::string> cancelName = std::nullopt,
                                              Action cancelAction = nullptr);
    // A failure the player may retry or quit: "Prompt", the text, "Try again" and "Quit".
    static std::shared_ptr<DialogWindow> OpenErrorPrompt(std::string infoStr, Action retryAction, Action quitAction);

    static constexpr float kHiddenScale = 0.1f;
    static constexpr double kAnimationSeconds = 0.3;

    bool hasCancelButton() const { return hasCancel_; }
    bool isShown() const { return shown_; }
    // The buttons of the content (null before the window first showed).
    std::shared_ptr<ui::Button> okButton() const;
    std::shared_ptr<ui::Button> cancelButton() const;
    std::shared_ptr<ui::Button> closeButton() const;

    void Dispose() override;

protected:
    void OnInit() override;
    void DoShowAnimation() override;
    void DoHideAnimation() override;
    void OnShown() override;
    void OnHide() override;

private:
    void Answer(bool ok);
    // Clicks the button that answers: the confirm one, or the one that cancels in this layout.
    void Press(bool ok);
    void AnswerHeadless();
    void LogAnswer(bool ok, const std::string& how) const;

    bool hasCancel_ = false;
    bool shown_ = false;
    bool answered_ = false;
    bool disposing_ = false;
    TerminalPrompt::QuestionPtr question_;
    uint64_t questionTimer_ = 0;
};
