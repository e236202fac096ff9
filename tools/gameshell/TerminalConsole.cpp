/*
 * Mirrors the log to stderr while keeping one redrawable status line beneath it. Log lines arrive
 * through a log listener, progress and update text through a view that receives shell
 * notifications, and both end in the one shared Terminal. Its public methods take the same mutex,
 * wipe the live line, change state and redraw, so output from different threads cannot interleave.
 * A quit hook undoes the takeover of the log.
 */
#include "tools/gameshell/TerminalConsole.h"

#include <unistd.h>

#include <any>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/core/IMessage.h"
#include "shell/core/NotiConst.h"
#include "shell/core/View.h"

namespace {

// The terminal: log lines scroll, the status line stays at the bottom.
class Terminal {
public:
    // The live line is wiped before printing and redrawn after it, or the log text would be
    // appended to the status text. The precision in the format is needed because a string_view
    // need not end in a zero byte.
    void Line(orvel::LogLevel level, std::string_view message) {
        std::lock_guard lock(mutex_);
        Clear();
        const char* colour = level == orvel::LogLevel::Error ? "\033[31m" : level == orvel::LogLevel::Warning ? "\033[33m" : "";
        std::fprintf(stderr, "%s[%s] %.*s%s\n", colour, std::string(orvel::LogLevelName(level)).c_str(), int(message.size()),
                     message.data(), *colour ? "\033[0m" : "");
        Draw();
    }
    void Status(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        Clear();
        Draw();
    }
    void Progress(double fraction, std::string label) {
        std::lock_guard lock(mutex_);
        // Draw sizes two strings from this value, so it must stay within 0 to 1; beyond that a
        // repeat count would go negative.
        fraction_ = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
        label_ = std::move(label);
        showBar_ = true;
        Clear();
        Draw();
    }
    void HideBar() {
        std::lock_guard lock(mutex_);
        showBar_ = false;
        Clear();
        Draw();
    }
    void Done() {
        std::lock_guard lock(mutex_);
        Clear();
        text_.clear();
        showBar_ = false;
    }

private:
    void Clear() {
        // Returns to column 0 and erases to the end of the line, but just when a live line is
        // there.
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
    void Draw() {
        if (text_.empty() && !showBar_) return;
        std::string line;
        if (showBar_) {
            constexpr int kWidth = 30;
            // Rounds to the nearest cell: 0.25 * 30 + 0.5 is 8, giving 8 '#' and 22 dots.
            int filled = int(fraction_ * kWidth + 0.5);
            line = "[" + std::string(size_t(filled), '#') + std::string(size_t(kWidth - filled), '.') + "] " + label_ + "  ";
        }
        line += text_;
        std::fprintf(stderr, "\033[1m%s\033[0m", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    std::mutex mutex_;
    std::string text_, label_;
    double fraction_ = 0;
    bool showBar_ = false;
    bool drawn_ = false;
};

Terminal& TheTerminal() {
    static Terminal terminal;
    return terminal;
}

// Listens to the same notifications as the loading screen.
class TerminalProgressView : public View {
public:
    static std::vector<std::string> Names() {
        return {NotiConst::UPDATE_MESSAGE, NotiConst::UPDATE_PROGRESS, NotiConst::INIT_FINISH};
    }
    void OnCreate() override { RegisterMessage(*this, Names()); }
    void OnDestroy() override {
        RemoveMessage(*this, Names());
        TheTerminal().Done();
    }
    void OnMessage(IMessage& message) override {
        const std::any& body = message.Body();
        if (message.Name() == NotiConst::UPDATE_MESSAGE) {
            // The pointer form of any_cast gives null for another type, so a body of an unexpected
            // type is ignored instead of throwing.
            if (auto* text = std::any_cast<std::string>(&body)) TheTerminal().Status(*text);
        } else if (message.Name() == NotiConst::UPDATE_PROGRESS) {
            // A double is a fraction, a pair is done and total (3 of 12 gives 0.25 and "3/12", a
            // total of 0 gives 0), and a bool of either value hides the bar.
            if (auto* f = std::any_cast<double>(&body)) TheTerminal().Progress(*f, std::to_string(int(*f * 100)) + "%");
            else if (auto* pair = std::any_cast<std::pair<int, int>>(&body))
                TheTerminal().Progress(pair->second > 0 ? double(pair->first) / pair->second : 0,
                                       std::to_string(pair->first) + "/" + std::to_string(pair->second));
            else if (std::any_cast<bool>(&body)) TheTerminal().HideBar();
        } else if (message.Name() == NotiConst::INIT_FINISH) {
            TheTerminal().Done();
        }
    }
};

}  // namespace

void InstallTerminalConsole(orvel::Engine& engine) {
    if (!isatty(2)) return;
    orvel::Log::SetConsoleEnabled(false);
    uint64_t listener = orvel::Log::AddListener([](orvel::LogLevel level, std::string_view message) { TheTerminal().Line(level, message); });
    // Runs long after this function has returned, hence the listener id is captured by value. The
    // live line goes first, then the log's own console output comes back for whatever is logged
    // later.
    engine.AddQuitHook([listener] {
        TheTerminal().Done();
        orvel::Log::RemoveListener(listener);
        orvel::Log::SetConsoleEnabled(true);
    });
    auto* host = orvel::GameObject::Create("TerminalProgress");
    orvel::DontDestroyOnLoad(host);
    host->AddComponent<TerminalProgressView>();
}
