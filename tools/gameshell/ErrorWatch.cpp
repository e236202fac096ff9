/*
 * Collects the error-level log lines of a run and sorts them into expected and unexpected ones.
 * Patterns are gathered in AllowedErrors first and then moved into an ErrorWatch, whose
 * constructor registers a log listener. From then on each error is cut to its first line and
 * matched: an unmatched one may become the first error, a matched one is counted under its
 * pattern. The results are read back under the same mutex the listener takes.
 */
#include "tools/gameshell/ErrorWatch.h"

#include <fstream>
#include <mutex>

#include "orvel/Log.h"

bool AllowedErrors::Add(const std::string& pattern, std::string& error) {
    try {
        // A bad pattern throws here, before texts_ grows, so both vectors keep the same length and
        // one index serves both.
        expressions_.emplace_back(pattern, std::regex::ECMAScript | std::regex::optimize);
    } catch (const std::regex_error& e) {
        error = "--allow-error: \"" + pattern + "\" is no regular expression (" + e.what() + ")";
        return false;
    }
    texts_.push_back(pattern);
    return true;
}

bool AllowedErrors::AddFile(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "--allow-error-file: cannot read " + file;
        return false;
    }
    std::string line;
    // Skipped lines are counted too, so the number in the message is the line in the file.
    // Patterns read before a bad line stay added.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!Add(line, error)) {
            error = file + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

int AllowedErrors::Match(std::string_view headline) const {
    for (size_t i = 0; i < expressions_.size(); ++i)
        if (std::regex_search(headline.begin(), headline.end(), expressions_[i])) return int(i);
    return -1;
}

std::string Headline(std::string_view message) { return std::string(message.substr(0, message.find('\n'))); }

// The mutex guards the last three fields. `allowed` is filled before the listener is registered
// and not changed after, so Match runs without the lock.
struct ErrorWatch::Seen {
    AllowedErrors allowed;
    mutable std::mutex mutex;
    std::optional<std::string> first;
    std::vector<int> allowedCount;
    std::vector<std::string> allowedFirst;
};

ErrorWatch::ErrorWatch(AllowedErrors allowed) : seen_(std::make_shared<Seen>()) {
    seen_->allowed = std::move(allowed);
    seen_->allowedCount.resize(seen_->allowed.patterns().size());
    seen_->allowedFirst.resize(seen_->allowed.patterns().size());
    // The lambda holds its own reference to the state instead of `this`, so the state lives as
    // long as the callback does.
    listener_ = orvel::Log::AddListener([seen = seen_](orvel::LogLevel level, std::string_view message) {
        if (level != orvel::LogLevel::Error) return;
        std::string headline = Headline(message);
        int match = seen->allowed.Match(headline);
        std::lock_guard lock(seen->mutex);
        if (match < 0) {
            if (!seen->first) seen->first = std::move(headline);
        } else if (seen->allowedCount[match]++ == 0) {
            seen->allowedFirst[match] = std::move(headline);
        }
    });
}

ErrorWatch::~ErrorWatch() { orvel::Log::RemoveListener(listener_); }

std::optional<std::string> ErrorWatch::firstError() const {
    std::lock_guard lock(seen_->mutex);
    return seen_->first;
}

void ErrorWatch::LogAllowedSummary(const std::string& tag) const {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(seen_->mutex);
        const auto& patterns = seen_->allowed.patterns();
        for (size_t i = 0; i < patterns.size(); ++i)
            if (int n = seen_->allowedCount[i])
                lines.push_back(tag + ": allowed error" + (n == 1 ? "" : "s") + " (--allow-error \"" + patterns[i] + "\"): " +
                                (n == 1 ? std::string("once") : std::to_string(n) + " times") + ", first: " + seen_->allowedFirst[i]);
    }
    // Logged after the lock is released, so that no log listener runs while the mutex is held.
    for (auto& line : lines) orvel::Log::Info(line);
}
