#pragma once
// The crash reporter's report files: plain text, readable as they stand and easy to parse.
//
//   GameShell crash report 1
//   kind: exception                  exception | log | uncaught | signal
//   name: std::runtime_error         the error's type, the log level or the signal
//   message: ResManager.Initialize   the context text, the log line or the signal's meaning
//   time: 2026-12-25T04:10:00Z
//   app: 0a1b2c3d4e                  then channel, version, user, scene, pid
//   --- scene data                   key: value lines
//   --- extra data                   key: value lines (the extra-data provider's table)
//   --- detail                       the error's text or stack trace, as many lines as it has
//   --- log                          the last lines of the engine log
//
// Header values are one line each: line breaks inside a value are written as "\n".
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using CrashKeyValues = std::vector<std::pair<std::string, std::string>>;

// Who and where: attached to every report.
struct CrashIdentity {
    std::string appId;
    std::string channel;
    std::string version;
    std::string user;
    int scene = 0;
    int64_t pid = 0;
    CrashKeyValues sceneData;
    CrashKeyValues extraData;
};

struct CrashReport {
    std::string kind;
    std::string name;
    std::string message;
    std::string detail;
    int64_t timeSeconds = 0;  // since 1970-01-01 UTC
    std::vector<std::string> log;
};

namespace crash_report {

inline constexpr const char* kFirstLine = "GameShell crash report 1";

// The identity lines and the two data sections, as a report carries them after its header.
std::string FormatIdentity(const CrashIdentity& identity);
std::string Format(const CrashReport& report, const CrashIdentity& identity);
// "2026-12-25T04:10:00Z".
std::string FormatTime(int64_t seconds);
// "20261225T041000Z-1234-3-exception.txt": sorts by time; unique per process and sequence.
std::string FileName(int64_t seconds, int64_t pid, uint32_t sequence, const std::string& kind);
// A report file's header value by key ("" when absent); for tests and tools.
std::string HeaderValue(const std::string& text, const std::string& key);

}  // namespace crash_report
