#pragma once
// The engine log: one line per message at three levels, on stderr and optionally in a file.
// Listeners (the debug console, the crash reporter) see every message.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvel {

enum class LogLevel { Info, Warning, Error };

// The kind of a message as the app's log event reports it: the three levels, plus failed
// assertions and uncaught exceptions (both logged at the error level).
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };
LogLevel LevelOfType(LogType type);

// How a line is written (stderr and the log file alike).
//   Text: `[error] message`, line breaks inside the message written as `\n`.
//   Json: one object per line, {"time":"2026-12-25T04:29:26.123Z","frame":12,"level":"error","message":"..."};
//         "frame" is the frame the logging thread's engine is in (null off a frame loop's thread),
//         the message keeps its real line breaks inside the JSON string.
enum class LogFormat { Text, Json };

std::string_view LogLevelName(LogLevel level);

class Log {
public:
    using Listener = std::function<void(LogLevel, std::string_view message)>;

    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogLevel level, std::string_view message);
    // A failed assertion or an uncaught exception, with the stack it came from (may be empty).
    static void Assert(std::string_view message, std::string_view stackTrace = {});
    static void Exception(std::string_view message, std::string_view stackTrace = {});
    static void Write(LogType type, std::string_view message, std::string_view stackTrace);

    // Thread-safe. Listeners run on the thread that logged; they must not log themselves.
    static uint64_t AddListener(Listener listener);
    // The same with the message's type and stack trace (the app's log event, orvel/LogEvent.h).
    using TypedListener = std::function<void(LogType, std::string_view message, std::string_view stackTrace)>;
    static uint64_t AddTypedListener(TypedListener listener);
    static void RemoveListener(uint64_t id);  // either kind

    // Also write every line to this file (appending); an empty path stops it. False if it cannot be opened.
    static bool SetFile(const std::string& path);
    // The file's descriptor, -1 without one. Lock-free: a fatal-signal handler may write its last
    // line there with write(2).
    static int fileDescriptor();
    // Lines below this level are not printed on stderr (listeners and the file still get them).
    static void SetConsoleLevel(LogLevel level);
    // Silence stderr entirely (tests).
    static void SetConsoleEnabled(bool enabled);

    static void SetFormat(LogFormat format);
    // The format now, lock-free: the fatal-signal handler writes its line in it.
    static LogFormat formatNow();
    // "text" or "json" (what --log-format takes); false for anything else.
    static bool ParseFormat(std::string_view name, LogFormat& format);
    // The frame this thread's engine is in, for the "frame" of JSON lines; -1: none.
    static void SetThreadFrame(int64_t frame);
    // One line of the log as it is written, ending with "\n".
    static std::string FormatLine(LogFormat format, LogLevel level, std::string_view message);
};

}  // namespace orvel
