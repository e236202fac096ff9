#include "tools/gameshell/StrictMode.h"

#include <mutex>
#include <optional>
#include <string>

#include "orvel/Engine.h"
#include "orvel/Log.h"

// Any thread may log; the first error waits here for the frame loop.
struct StrictMode::Seen {
    std::mutex mutex;
    std::optional<std::string> first;
    bool acted = false;
};

namespace {

// The message's first line: a traceback stays in the line that was logged.
std::string Headline(const std::string& message) { return message.substr(0, message.find('\n')); }

}  // namespace

StrictMode::StrictMode(orvel::Engine& engine) : seen_(std::make_shared<Seen>()) {
    listener_ = orvel::Log::AddListener([seen = seen_](orvel::LogLevel level, std::string_view message) {
        if (level != orvel::LogLevel::Error) return;
        std::lock_guard lock(seen->mutex);
        if (!seen->first) seen->first = std::string(message);
    });
    engine.AddFrameHook(orvel::FramePhase::EndOfFrame, [seen = seen_, &engine] {
        std::string first;
        {
            std::lock_guard lock(seen->mutex);
            if (!seen->first || seen->acted) return;
            seen->acted = true;
            first = *seen->first;
        }
        orvel::Log::Error("gameshell: --strict: quitting on the first error: " + Headline(first));
        engine.RequestQuit(1, orvel::QuitCause::Fatal);
    });
}

StrictMode::~StrictMode() { orvel::Log::RemoveListener(listener_); }
