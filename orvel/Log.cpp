/*
 * Formats log messages as text or JSON lines, writes them to stderr and to files, and hands them
 * to listeners. The short logging calls funnel into the typed Write, which asks ThisTarget which
 * engine log the calling thread belongs to. That LogTarget supplies a file and listeners of its
 * own; the process-wide LogState supplies the shared file, the console settings and the remaining
 * listeners. Each of the two has its own mutex, while the format, the file descriptor and the
 * listener ids are atomics outside both.
 */
#include "orvel/Log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/Engine.h"

namespace orvel {
namespace {

struct LogState {
    // Guards every field below. Where a target's mutex is needed as well, this one is taken first;
    // the opposite order elsewhere could deadlock.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, Log::TypedListener>> listeners;  // of every line
    std::vector<LogTarget*> targets;  // the engines' logs, for lines of threads that serve none
    FILE* file = nullptr;
    std::string filePath;
    bool fileFull = false;
    LogLevel consoleLevel = LogLevel::Info;
    bool consoleEnabled = true;
};

// Kept apart from LogState so that it can be read without the mutex, which a signal handler could
// find already held.
std::atomic<int> g_fileDescriptor{-1};

// Appends one whole line to a log file, or nothing of it: a line the disk cannot take is cut
// back off, the file keeps its whole lines, and stderr hears once why the log ends there.
void AppendLine(FILE* file, const std::string& path, bool& full, const std::string& line) {
    // The caller holds the mutex that guards `file` and `full`. Once `full` is set, later lines
    // are dropped until a file is set again.
    if (!file || full) return;
    int fd = fileno(file);
    // The length to return to on failure: with 5000 bytes in the file and a 100-byte line that
    // stops after 60, the file is cut back to 5000. It is negative where the file cannot seek, and
    // then nothing is cut.
    off_t before = ::lseek(fd, 0, SEEK_END);
    size_t done = 0;
    int error = 0;
    // write may take just part of the line, so the loop goes on from `done`. An interrupted call
    // is retried, and a result of 0 counts as an I/O error, which keeps the loop from spinning.
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved at once, because the ftruncate below may overwrite errno.
            error = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    if (done == line.size()) return;
    full = true;
    if (before >= 0 && ::ftruncate(fd, before) != 0) {
    }
    std::string text = "[error] the log file " + path + " takes no more lines (" + std::strerror(error) +
                       "); it ends after its last whole line\n";
    // Goes straight to stderr: logging it through Log would lock the mutex the caller already
    // holds.
    std::fwrite(text.data(), 1, text.size(), stderr);
}
// Read lock-free by every line and by the fatal-signal handler.
std::atomic<LogFormat> g_format{LogFormat::Text};

// Each engine steps on its own thread: the frame of a line is its thread's.
thread_local int64_t t_frame = -1;
// A worker thread's engine log (Log::BindThread).
thread_local std::shared_ptr<LogTarget> t_bound;
// One counter serves the engine lists and the process list, so an id stands for one listener
// wherever it was added.
std::atomic<uint64_t> g_nextListener{1};

// Adapts a level-only listener: assertions and exceptions reach it as Error, and the stack trace
// is dropped.
Log::TypedListener Typed(Log::Listener listener) {
    return [listener = std::move(listener)](LogType type, std::string_view message, std::string_view) {
        listener(LevelOfType(type), message);
    };
}

LogState& State() {
    // Built on first use, so code that logs during static initialisation finds it ready.
    static LogState state;
    return state;
}

// One message is one line: embedded line breaks are written as "\n" so that every line
// of the log starts with its level.
std::string TextLine(LogLevel level, std::string_view message) {
    std::string line;
    // The longest frame, "[warning] " plus the line break, is 11 characters.
    line.reserve(message.size() + 12);
    line += '[';
    line += LogLevelName(level);
    line += "] ";
    // "a\r\nb" comes out as a, a backslash, the letter n, b.
    for (char c : message) {
        if (c == '\n') line += "\\n";
        else if (c != '\r') line += c;
    }
    line += '\n';
    return line;
}

// UTC with milliseconds, as log collectors read it.
std::string Timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int millis = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    // gmtime_r fills a local buffer; lines are formatted before any lock is taken, so several
    // threads may be here at once.
    gmtime_r(&seconds, &utc);
    char text[64];  // room for any int fields, so the compiler sees no truncation
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string JsonLine(LogLevel level, std::string_view message) {
    // The ordered type keeps the keys in the order they are inserted.
    nlohmann::ordered_json line;
    line["time"] = Timestamp();
    line["frame"] = t_frame >= 0 ? nlohmann::ordered_json(t_frame) : nlohmann::ordered_json(nullptr);
    line["level"] = LogLevelName(level);
    line["message"] = std::string(message);
    // A message that is not UTF-8 (a file name, a server's bytes) still makes valid JSON.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string Log::FormatLine(LogFormat format, LogLevel level, std::string_view message) {
    return format == LogFormat::Json ? JsonLine(level, message) : TextLine(level, message);
}

void Log::SetFormat(LogFormat format) { g_format = format; }

LogFormat Log::formatNow() { return g_format.load(); }

// Matches exact lower-case names and leaves `format` untouched when it returns false.
bool Log::ParseFormat(std::string_view name, LogFormat& format) {
    if (name == "text") format = LogFormat::Text;
    else if (name == "json") format = LogFormat::Json;
    else return false;
    return true;
}

void Log::SetThreadFrame(int64_t frame) { t_frame = frame; }

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

// LogType's numbers do not follow severity, so compare the level returned here instead.
LogLevel LevelOfType(LogType type) {
    switch (type) {
        case LogType::Log: return LogLevel::Info;
        case LogType::Warning: return LogLevel::Warning;
        case LogType::Error:
        case LogType::Assert:
        case LogType::Exception: break;
    }
    return LogLevel::Error;
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

void Log::Assert(std::string_view message, std::string_view stackTrace) { Write(LogType::Assert, message, stackTrace); }
void Log::Exception(std::string_view message, std::string_view stackTrace) { Write(LogType::Exception, message, stackTrace); }

void Log::Write(LogLevel level, std::string_view message) {
    LogType type = level == LogLevel::Info ? LogType::Log : level == LogLevel::Warning ? LogType::Warning : LogType::Error;
    Write(type, message, {});
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    LogLevel level = LevelOfType(type);
    auto& s = State();
    std::string line = FormatLine(g_format.load(), level, message);
    std::vector<TypedListener> listeners;
    // Holding the shared_ptr keeps the target alive until this call ends.
    std::shared_ptr<LogTarget> target = ThisTarget();
    bool ownFile = false;
    if (target) {
        std::lock_guard lock(target->mutex);
        if (target->file) {
            // Set even when that file is full, so its lines do not spill over to stderr or the
            // process file.
            ownFile = true;
            AppendLine(target->file, target->filePath, target->fileFull, line);
        }
        for (auto& [id, fn] : target->listeners) listeners.push_back(fn);
    }
    {
        std::lock_guard lock(s.mutex);
        // A thread that serves no engine is heard by the listeners of every open engine.
        if (!target)
            for (LogTarget* t : s.targets) {
                std::lock_guard engineLock(t->mutex);
                for (auto& [id, fn] : t->listeners) listeners.push_back(fn);
            }
        if (!ownFile) {
            // Relies on LogLevel being declared in rising severity.
            if (s.consoleEnabled && level >= s.consoleLevel) std::fwrite(line.data(), 1, line.size(), stderr);
            AppendLine(s.file, s.filePath, s.fileFull, line);
        }
        for (auto& [id, fn] : s.listeners) listeners.push_back(fn);
    }
    // Runs on copies with both mutexes released, so a listener may add or remove listeners without
    // deadlocking.
    for (auto& fn : listeners) fn(type, message, stackTrace);
}

uint64_t Log::AddListener(Listener listener) { return AddTypedListener(Typed(std::move(listener))); }

uint64_t Log::AddTypedListener(TypedListener listener) {
    uint64_t id = g_nextListener++;
    if (auto target = ThisTarget()) {
        std::lock_guard lock(target->mutex);
        target->listeners.emplace_back(id, std::move(listener));
        return id;
    }
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

uint64_t Log::AddProcessListener(Listener listener) {
    uint64_t id = g_nextListener++;
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.listeners.emplace_back(id, Typed(std::move(listener)));
    return id;
}

// Looks in this thread's target, then in the process list. A listener added under an engine must
// therefore be removed while that engine is current or bound; an id found in neither list is
// ignored.
void Log::RemoveListener(uint64_t id) {
    auto mine = [id](auto& entry) { return entry.first == id; };
    if (auto target = ThisTarget()) {
        std::lock_guard lock(target->mutex);
        if (std::erase_if(target->listeners, mine)) return;
    }
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.listeners, mine);
}

std::shared_ptr<LogTarget> Log::ThisTarget() {
    if (t_bound) return t_bound;
    Engine* engine = Engine::CurrentOrNull();
    return engine ? engine->logTarget() : nullptr;
}

// Bindings nest: the former one is put back on destruction, so they must end in reverse order on
// the same thread. Binding null falls back to the current engine.
Log::BindThread::BindThread(std::shared_ptr<LogTarget> target) : previous_(std::move(t_bound)) { t_bound = std::move(target); }
Log::BindThread::~BindThread() { t_bound = std::move(previous_); }

bool Log::SetEngineFile(const std::string& path) {
    Engine* engine = Engine::CurrentOrNull();
    if (!engine) return false;
    LogTarget& target = *engine->logTarget();
    std::lock_guard lock(target.mutex);
    if (target.file) std::fclose(target.file);
    // If opening fails, `file` is null and the engine's lines go to stderr and the process file
    // again.
    target.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    target.filePath = path;
    target.fileFull = false;
    return path.empty() || target.file;
}

std::shared_ptr<LogTarget> Log::OpenTarget() {
    auto target = std::make_shared<LogTarget>();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // A raw pointer that does not keep the target alive, so CloseTarget must run before the target
    // is destroyed.
    s.targets.push_back(target.get());
    return target;
}

void Log::CloseTarget(LogTarget& target) {
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        // Unlisted first, under the process mutex, so a thread without an engine can no longer
        // reach the target while it is being closed.
        std::erase(s.targets, &target);
    }
    std::lock_guard lock(target.mutex);
    if (target.file) std::fclose(target.file);
    target.file = nullptr;
    target.listeners.clear();
}

bool Log::SetFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Withdrawn before fclose, so that a reader from here on gets -1 rather than a closed
    // descriptor; it stays -1 if opening fails.
    g_fileDescriptor = -1;
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    s.filePath = path;
    s.fileFull = false;
    if (s.file) g_fileDescriptor = fileno(s.file);
    return s.file != nullptr;
}

int Log::fileDescriptor() { return g_fileDescriptor.load(); }

void Log::SetConsoleLevel(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().consoleLevel = level;
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().consoleEnabled = enabled;
}

}  // namespace orvel
