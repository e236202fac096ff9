#pragma once
// The options the sub-commands share: --log FILE, --log-format, --strict with its --allow-error
// PATTERN and --allow-error-file FILE, and --junit FILE. Added once here, and applied once, before
// the command does anything else (the log file is opened here only).
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/gameshell/ErrorWatch.h"

struct SharedOptions {
    std::string log;  // also write log lines to this file
    std::string logFormat = "text";
    bool strict = false;
    std::vector<std::string> allowErrors;
    std::vector<std::string> allowErrorFiles;
    std::string junit;      // a JUnit report of the run
    AllowedErrors allowed;  // the patterns, read by ApplySharedOptions
};

struct SharedHelp {
    const char* log = "Also write every log line to this file";
    const char* strict = nullptr;  // none: the command has no --strict (nor --allow-error)
    const char* junit = nullptr;   // none: the command has no --junit
};

void AddSharedOptions(CLI::App& command, SharedOptions& shared, const SharedHelp& help);
// Sets the log format, reads the allowed errors and opens the log file; false (said on stderr)
// when one of them cannot be used.
bool ApplySharedOptions(SharedOptions& shared);
