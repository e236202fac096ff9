/*
 * Drives the loading screen from broadcast messages. Creation subscribes the view, resets the bar
 * and hides the panel, and a coroutine then shows the panel again two end-of-frame waits later.
 * From there OnMessage routes each body by message name to the text path or the progress path, and
 * both look their widgets up anew by child name, so a missing panel, view or child is skipped. The
 * view remembers what it last logged, so repeated updates still reach the widgets without filling
 * the log.
 */
#include "shell/boot/AppView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "shell/config/AppConst.h"
#include "shell/core/Message.h"
#include "shell/core/NotiConst.h"
#include "shell/widgets/WidgetTypes.h"
#include "ui/ProgressBar.h"
#include "ui/ScreenPanel.h"

// Subscribing and unsubscribing share this one list, so they cannot drift apart. A name added here
// also needs a branch in OnMessage, which drops names it does not know.
const std::vector<std::string>& AppView::MessageList() {
    static const std::vector<std::string> names = {NotiConst::UPDATE_MESSAGE, NotiConst::UPDATE_PROGRESS,
                                                   NotiConst::INIT_FINISH};
    return names;
}

std::shared_ptr<ui::Component> AppView::LoadingUI() const {
    auto* panel = panel_.Get();
    return panel ? panel->ui() : nullptr;
}

std::shared_ptr<ui::ProgressBar> AppView::Bar() const {
    auto view = LoadingUI();
    return view ? view->GetChild<ui::ProgressBar>("progressBar") : nullptr;
}

void AppView::OnCreate() {
    // Unsubscribing first keeps a view that is added twice from being subscribed twice.
    RemoveMessage(*this, MessageList());
    RegisterMessage(*this, MessageList());

    panel_ = gameObject().GetComponent<ui::ScreenPanel>();
    if (LoadingUI()) {
        if (auto bar = Bar()) {
            bar->SetMax(1);
            bar->SetValue(0);
            bar->SetTitleType(ui::ProgressTitleType::Percent);
            bar->SetVisible(false);
            if (auto effect = orvel::Resources::Load<orvel::Prefab>(kEffectModel))
                if (auto view = bar->GetChild<ModelPanelExtension>("effectModel"))
                    view->SetModel(orvel::Instantiate(*effect), 0.6f, 0);
        }
        // A non-null LoadingUI() implies that panel_ is set, so it is used here without a check of
        // its own. The panel stays off until EnablePanel() switches it on.
        panel_->SetEnabled(false);
    }
    StartSequence(EnablePanel());
}

orvel::Sequence AppView::EnablePanel() {
    co_await orvel::EndOfFrame{};
    co_await orvel::EndOfFrame{};
    // Looked up again because the panel may have changed during the two waits. The frame rate
    // below is set whether or not there is a loading screen.
    if (LoadingUI()) {
        panel_->SetEnabled(true);
        orvel::Log::Info("Loading screen shown");
    }
    orvel::Application::SetTargetFrameRate(30);
}

void AppView::OnDestroy() { RemoveMessage(*this, MessageList()); }

void AppView::OnMessage(IMessage& msg) {
    const std::string& name = msg.Name();
    if (name == NotiConst::UPDATE_MESSAGE)
        UpdateMessage(Message::BodyText(msg.Body()));
    else if (name == NotiConst::UPDATE_PROGRESS)
        UpdateProgress(msg.Body());
    else if (name == NotiConst::INIT_FINISH)
        orvel::Destroy(&gameObject());
}

void AppView::SetLabel(const char* child, const std::string& text, std::string& logged, const char* logPrefix) {
    auto view = LoadingUI();
    if (!view) return;
    if (auto field = view->GetChild(child)) field->SetText(text);
    // The runner is headless: the log is where the loading screen is seen.
    if (text != logged) {
        // `logged` is the caller's own slot, one per label, so a new version text does not make
        // the info text log again. A missing child is still logged; a missing view returned
        // earlier and leaves the slot alone, so the same text is logged once a view exists.
        logged = text;
        orvel::Log::Info(logPrefix + text);
    }
}

void AppView::UpdateMessage(const std::string& data) {
    message = data;
    SetLabel("infoTxt", data, loggedInfo_, "Loading: ");

    const AppConst& app = AppConst::Current();
    std::string version = app.appVersion;
    if (!app.scriptVersion.empty()) version += "." + app.scriptVersion;
    if (!app.resVersion.empty()) version += "." + app.resVersion;
    if (!version.empty()) SetLabel("versionTxt", version, loggedVersion_, "Loading version: ");
}

void AppView::ShowProgress(double value, double max, ui::ProgressTitleType titleType) {
    auto bar = Bar();
    if (!bar) return;
    bar->SetVisible(true);
    bar->SetMax(max);
    bar->SetValue(value);
    bar->SetTitleType(titleType);
    // One line per tenth of the way (and per new maximum): a file-by-file check of thousands
    // of files stays a dozen lines on a terminal.
    double fraction = max > 0 ? value / max : 0;
    // 37 of 120 is 0.308, so tenth 3; 47 of 120 is still 3 and logs nothing, while 50 of 120 gives
    // 4 and a new line. A fraction that is not finite counts as 0, because converting NaN to int
    // is undefined.
    int tenth = std::isfinite(fraction) ? int(std::floor(std::clamp(fraction, 0.0, 1.0) * 10)) : 0;
    if (tenth != loggedTenth_ || max != loggedMax_) {
        loggedTenth_ = tenth;
        loggedMax_ = max;
        orvel::Log::Info("Loading progress: " + bar->titleText());
    }
}

void AppView::UpdateProgress(const std::any& data) {
    // The pointer form of any_cast yields null on a mismatch instead of throwing, and it matches
    // exact types only: a float or a plain int is not taken as a fraction and falls through to the
    // last branch.
    if (auto* fraction = std::any_cast<double>(&data)) {
        ShowProgress(*fraction, 1, ui::ProgressTitleType::Percent);
    } else if (auto* pair = std::any_cast<std::pair<int, int>>(&data)) {
        ShowProgress(pair->first, pair->second, ui::ProgressTitleType::ValueAndMax);
    } else if (std::any_cast<bool>(&data)) {
        if (auto bar = Bar()) bar->SetVisible(false);
        // Tenths run from 0 to 10, so -1 matches none of them and the next progress is logged even
        // if it repeats the last one.
        loggedTenth_ = -1;
        loggedMax_ = -1;
    } else {
        message = Message::BodyText(data);
    }
}

void AppView::RegisterType() { orvel::ComponentTypes::Register<AppView>("AppView"); }
