#pragma once
// The options every sub-command has: --log FILE, --log-format and --strict. Added once here, and
// applied once, before the command does anything else (the log file is opened here only).
#include <CLI/CLI.hpp>

#include <string>

struct SharedOptions {
    std::string log;                // also write log lines to this file
    std::string logFormat = "text";
    bool strict = false;
};

struct SharedHelp {
    const char* log = "Also write every log line to this file";
    const char* strict = nullptr;  // none: the command has no --strict
};

void AddSharedOptions(CLI::App& command, SharedOptions& shared, const SharedHelp& help);
// Sets the log format and opens the log file; false (said on stderr) when the file cannot be opened.
bool ApplySharedOptions(const SharedOptions& shared);
