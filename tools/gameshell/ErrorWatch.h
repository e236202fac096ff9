#pragma once
// The error-level log lines of a run, as --strict and --junit judge them: the first one that no
// --allow-error pattern matches (the run's first error), and the allowed ones counted by pattern
// for the end summary. Any thread may log; the watch is read on the frame thread.
//
// A pattern is an ECMAScript regular expression searched in the error's first line, so a plain
// piece of the text ("Connection was closed by the server") is one too.
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

class AllowedErrors {
public:
    // False with `error` when the pattern is no regular expression.
    bool Add(const std::string& pattern, std::string& error);
    // One pattern a line; blank lines and lines starting with '#' are skipped.
    bool AddFile(const std::string& file, std::string& error);
    // The index of the first pattern that matches `headline`; -1 when none does.
    int Match(std::string_view headline) const;
    const std::vector<std::string>& patterns() const { return texts_; }
    bool empty() const { return texts_.empty(); }

private:
    std::vector<std::string> texts_;
    std::vector<std::regex> expressions_;
};

class ErrorWatch {
public:
    explicit ErrorWatch(AllowedErrors allowed = {});
    ~ErrorWatch();
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;

    // The first line of the first error no pattern allows, once there was one.
    std::optional<std::string> firstError() const;
    // Logs one info line per pattern that matched: how many errors and the first of them.
    void LogAllowedSummary(const std::string& tag) const;

private:
    struct Seen;
    std::shared_ptr<Seen> seen_;
    uint64_t listener_ = 0;
};

// The message's first line: a traceback stays in the line that was logged.
std::string Headline(std::string_view message);
