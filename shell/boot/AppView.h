#pragma once
// The loading screen of the start sequence. It lives on "GlobalGenerator" beside the UI panel
// that shows the loading screen's UI: it shows the update flow's status texts and progress, and
// removes itself with its object once the scripts have started ("initializeFinish").
//
// "UpdateProgress" bodies: a double (a fraction 0..1), a std::pair<int, int> (done, total), or
// the boolean false (hides the bar). The texts it shows are also logged, one line per change.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/View.h"

namespace ui {
class ScreenPanel;
class Component;
class ProgressBar;
enum class ProgressTitleType;
}  // namespace ui

class AppView : public View {
public:
    // The last status text received.
    std::string message;

    static const std::vector<std::string>& MessageList();
    // The effect shown in the progress bar while it loads.
    static constexpr const char* kEffectModel = "effect/jiemian/eff_ui_xiazai_jindutiao";

    void OnCreate() override;
    void OnDestroy() override;
    void OnMessage(IMessage& message) override;

    void UpdateMessage(const std::string& data);
    void UpdateProgress(const std::any& data);

    static void RegisterType();

private:
    orvel::Sequence EnablePanel();
    // The loading screen's UI; null when the panel has none.
    std::shared_ptr<ui::Component> LoadingUI() const;
    std::shared_ptr<ui::ProgressBar> Bar() const;
    void ShowProgress(double value, double max, ui::ProgressTitleType titleType);
    void SetLabel(const char* child, const std::string& text, std::string& logged, const char* logPrefix);

    orvel::Ref<ui::ScreenPanel> panel_;
    std::string loggedInfo_, loggedVersion_;
    // The last progress logged: its tenth of the way and its maximum (a new phase logs again).
    int loggedTenth_ = -1;
    double loggedMax_ = -1;
};
