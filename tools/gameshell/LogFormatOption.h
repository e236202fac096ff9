#pragma once
// `--log-format text|json`, the same on every command of the tools (run, exec, swarm,
// gameshell-devserver): the option checks the name, and UseLogFormat applies it to every
// line after it, on stderr and in the --log file alike. Formats: orvel/Log.h.
//
//   std::string logFormat = "text";
//   AddLogFormatOption(*cmd, logFormat);
//   ... after parsing: UseLogFormat(logFormat);
#include <CLI/CLI.hpp>

#include <string>

#include "orvel/Log.h"

inline CLI::Option* AddLogFormatOption(CLI::App& command, std::string& format) {
    return command
        .add_option("--log-format", format,
                    "Log lines as text ([error] message) or json (one object per line: time, frame, level, message)")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
}

inline void UseLogFormat(const std::string& format) {
    orvel::LogFormat parsed = orvel::LogFormat::Text;
    orvel::Log::ParseFormat(format, parsed);
    orvel::Log::SetFormat(parsed);
}
