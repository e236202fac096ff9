#pragma once
// Records the log lines of a test while it lives, and keeps them off the console. Lines arrive
// from worker threads too (downloads, sockets), so every read takes the lock and returns a copy.
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/Log.h"

namespace test {

class LogCapture {
public:
    // Every line, or only the lines of one level.
    LogCapture() : LogCapture(std::nullopt) {}
    explicit LogCapture(std::optional<orvel::LogLevel> only) : only_(only) {
        orvel::Log::SetConsoleEnabled(false);
        id_ = orvel::Log::AddListener([this](orvel::LogLevel level, std::string_view message) {
            if (only_ && level != *only_) return;
            std::lock_guard lock(mutex_);
            lines_.emplace_back(level, std::string(message));
        });
    }
    ~LogCapture() { orvel::Log::RemoveListener(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& [level, line] : lines_) out.push_back(line);
        return out;
    }
    std::vector<std::string> Lines(orvel::LogLevel level) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& [at, line] : lines_)
            if (at == level) out.push_back(line);
        return out;
    }
    // The warnings and errors, in the order they came.
    std::vector<std::string> Problems() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& [level, line] : lines_)
            if (level != orvel::LogLevel::Info) out.push_back(line);
        return out;
    }
    // Every line as "level: message" ("error: ..."), for tests that name the level with the text.
    std::vector<std::string> Labelled() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& [level, line] : lines_) out.push_back(std::string(orvel::LogLevelName(level)) + ": " + line);
        return out;
    }
    bool HasLabelled(std::string_view line) const {
        auto lines = Labelled();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // How many lines hold `text`.
    size_t Count(std::string_view text) const {
        std::lock_guard lock(mutex_);
        return size_t(std::count_if(lines_.begin(), lines_.end(), [&](auto& l) { return l.second.find(text) != std::string::npos; }));
    }
    bool Has(std::string_view text) const { return Count(text) > 0; }
    // Every line, each ended by a line break: for a failure's message.
    std::string Text() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (auto& [level, line] : lines_) out += line + "\n";
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    std::optional<orvel::LogLevel> only_;
    uint64_t id_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::pair<orvel::LogLevel, std::string>> lines_;
};

}  // namespace test
