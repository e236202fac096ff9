#pragma once
// The engine log: one line per message at three levels, on stderr and optionally in a file.
// Listeners (the debug console, the crash reporter) see the messages of their app.
//
// Many engines may share a process (a swarm): each has a LogTarget, the log of the lines its
// thread writes while it steps that engine (and of the worker threads bound to it). A listener
// added while an engine is current hears that engine only, and the lines of threads that serve
// no engine; one added with no engine current (or with AddProcessListener) hears every line. An engine with a file of its own
// (SetEngineFile) writes its lines there only, not on stderr or the process's file.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

using LogTypedListener = std::function<void(LogType, std::string_view message, std::string_view stackTrace)>;

// One engine's log.
struct LogTarget {
    std::mutex mutex;
    std::vector<std::pair<uint64_t, LogTypedListener>> listeners;
    FILE* file = nullptr;  // this engine's own file; its lines go nowhere else
    std::string filePath;
    bool fileFull = false;  // a line did not fit: the file ends at its last whole line
};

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
    using TypedListener = LogTypedListener;
    static uint64_t AddTypedListener(TypedListener listener);
    // Hears every line of the process, whichever engine or thread wrote it (servers' logs in tests).
    static uint64_t AddProcessListener(Listener listener);
    static void RemoveListener(uint64_t id);  // any kind

    // The log of this thread's lines: the bound one (BindThread), else the current engine's, else null.
    static std::shared_ptr<LogTarget> ThisTarget();
    // A worker thread that serves one engine binds its lines to that engine's log.
    class BindThread {
    public:
        explicit BindThread(std::shared_ptr<LogTarget> target);
        ~BindThread();
        BindThread(const BindThread&) = delete;
        BindThread& operator=(const BindThread&) = delete;

    private:
        std::shared_ptr<LogTarget> previous_;
    };
    // The current engine's own log file (appending): its lines go there only. False if it cannot be opened.
    static bool SetEngineFile(const std::string& path);
    // A new engine's log, and its end (closes its file, forgets its listeners).
    static std::shared_ptr<LogTarget> OpenTarget();
    static void CloseTarget(LogTarget& target);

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
