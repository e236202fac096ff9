#include "shell/platform/FatalSignals.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "lua/RunningScript.h"
#include "orvel/Log.h"
#include "shell/core/TypeName.h"
#include "shell/platform/CrashReport.h"

namespace {

// ---- async-signal-safe text building ---------------------------------------------------------

// Appends into a fixed buffer, always leaving it terminated; stops at the end quietly.
struct SafeText {
    // Borrowed from the caller; capacity must be at least 1, because the terminator is stored even
    // when no text fits.
    char* data;
    size_t capacity;
    size_t size = 0;

    void Add(const char* text) {
        if (!text) return;
        // The + 1 keeps a byte back for the terminator, so a buffer of 8 holds at most 7
        // characters.
        for (; *text && size + 1 < capacity; ++text) data[size++] = *text;
        data[size] = '\0';
    }
    // Digits are gathered lowest first, padded with zeros up to width and copied out in reverse: 7
    // with width 2 gathers '7', '0' and appends "07". The do loop runs once even for 0, and a
    // value longer than width keeps all its digits.
    void AddNumber(uint64_t value, unsigned width = 0) {
        char digits[24];
        unsigned n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value && n < sizeof digits);
        while (n < width && n < sizeof digits) digits[n++] = '0';
        while (n && size + 1 < capacity) data[size++] = digits[--n];
        data[size] = '\0';
    }
    void AddHex(uint64_t value) {
        Add("0x");
        // A 64-bit value has at most 16 hex digits, so the loop below needs no bound of its own.
        char digits[17];
        unsigned n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value);
        while (n && size + 1 < capacity) data[size++] = digits[--n];
        data[size] = '\0';
    }
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian); plain arithmetic.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 1 March of year 0, which puts the leap day at the end of a counted year. For
    // 2026-12-25 the input 20812 becomes 740280: era 5, day 9795 of that era, year 26 of it, day
    // 299 since 1 March and month index 9, which gives day 25 of month 12.
    z += 719468;
    // Integer division truncates toward zero, so a negative z is moved down first; -1 then falls
    // in era -1, not era 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year that began the March before.
    if (m <= 2) ++y;
}

// "2026-12-25T04:10:00Z" (iso) or "20261225T041000Z" (compact); with milliseconds
// (0..999) "2026-12-25T04:10:00.123Z".
void AddTime(SafeText& out, int64_t seconds, bool iso, int milliseconds = -1) {
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Times before 1970 leave a negative remainder: -1 becomes day -1 with 86399 seconds,
    // 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    out.AddNumber(uint64_t(y), 4);
    if (iso) out.Add("-");
    out.AddNumber(m, 2);
    if (iso) out.Add("-");
    out.AddNumber(d, 2);
    out.Add("T");
    out.AddNumber(uint64_t(rest / 3600), 2);
    if (iso) out.Add(":");
    out.AddNumber(uint64_t(rest / 60 % 60), 2);
    if (iso) out.Add(":");
    out.AddNumber(uint64_t(rest % 60), 2);
    if (milliseconds >= 0) {
        out.Add(".");
        out.AddNumber(uint64_t(milliseconds), 3);
    }
    out.Add("Z");
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        // An interrupted call wrote nothing and is repeated; a short write goes on from the first
        // unwritten byte.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// ---- what was running ----------------------------------------------------------------------

constexpr int kStackFrames = 48;

// The native frames as "module+0xoffset" (or "function+0xoffset" where the symbol is known),
// separated by `separator`. The first frames (this handler's own) are left out.
void AddNativeStack(SafeText& out, void* const* frames, int count, const char* separator) {
    for (int i = 0; i < count; ++i) {
        if (i) out.Add(separator);
        Dl_info info{};
        uintptr_t at = reinterpret_cast<uintptr_t>(frames[i]);
        if (::dladdr(frames[i], &info) && info.dli_fname) {
            const char* base = std::strrchr(info.dli_fname, '/');
            if (info.dli_sname && info.dli_saddr) {
                out.Add(info.dli_sname);
                out.Add("+");
                out.AddHex(at - reinterpret_cast<uintptr_t>(info.dli_saddr));
                out.Add(" in ");
            }
            out.Add(base ? base + 1 : info.dli_fname);
            out.Add("+");
            out.AddHex(at - reinterpret_cast<uintptr_t>(info.dli_fbase));
        } else {
            out.AddHex(at);
        }
    }
}

// The ".txt" files in `folder`, counted with the system call itself (no allocation); -1 when
// the folder cannot be read.
int CountReports(const char* folder) {
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    alignas(8) char buffer[4096];
    int count = 0;
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            unsigned short length;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char* name = buffer + at + 19;
            size_t size = ::strnlen(name, size_t(length) - 19);
            if (size > 4 && std::memcmp(name + size - 4, ".txt", 4) == 0) ++count;
            at += length;
        }
    }
    ::close(fd);
    return count;
}

// ---- the process-wide part ---------------------------------------------------------------

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMaxTargets = 4096;  // one per app; a swarm hosts thousands

std::atomic<FatalReportTarget*> g_targets[kMaxTargets];
// Indexed by signal number; OnFatalSignal puts the entry back before it raises the signal again.
struct sigaction g_previous[NSIG];
std::terminate_handler g_previousTerminate = nullptr;
// Set by the first OnTerminate and never cleared, since the process does not live on after it.
std::atomic<bool> g_terminating{false};
std::once_flag g_installed;
constexpr size_t kAltStackSize = 64 * 1024;

// A thread's signal stack, given back when the thread ends (a swarm's threads come and go;
// a stack nobody can reach any more would be a leak).
struct AltStack {
    char* memory = nullptr;
    ~AltStack() {
        if (!memory) return;
        // The stack is switched off before it is freed; otherwise a late signal on this thread
        // could run its handler in freed memory.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(memory);
    }
};
thread_local AltStack t_altStack;

// One error line in the log's format: `[error] text` or the JSON object of a line.
void AddLogLine(SafeText& out, const char* text) {
    if (orvel::Log::formatNow() != orvel::LogFormat::Json) {
        out.Add("[error] ");
        out.Add(text);
        out.Add("\n");
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out.Add("{\"time\":\"");
    AddTime(out, now.tv_sec, true, int(now.tv_nsec / 1000000));
    out.Add("\",\"frame\":null,\"level\":\"error\",\"message\":\"");
    static const char kHex[] = "0123456789abcdef";
    for (const char* c = text; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        // The longest escape has six characters plus the terminator: a newline, 0x0a, becomes a
        // backslash and u000a. Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text
        // whole.
        char escaped[7] = {};
        if (u == '"' || u == '\\') {
            escaped[0] = '\\';
            escaped[1] = char(u);
        } else if (u < 0x20) {
            const char e[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15], 0};
            std::memcpy(escaped, e, sizeof e);
        } else {
            escaped[0] = char(u);
        }
        out.Add(escaped);
    }
    out.Add("\"}\n");
}

// Every armed target gets the report; stderr and the log file get one line for each, in the
// log's own line format, naming the report, the native stack and the script that was running.
void ReportToAll(const char* kind, const char* name, const char* message, const char* detail, void* const* frames,
                 int frameCount) {
    // Sized for the signal stack (64 KiB): a line is cut rather than the stack overrun.
    char native[2048];
    SafeText n{native, sizeof native};
    AddNativeStack(n, frames, frameCount, " < ");
    bool lua = false;
    char script[1024] = {};
    for (auto& slot : g_targets) {
        FatalReportTarget* target = slot.load(std::memory_order_acquire);
        if (!target) continue;
        size_t written = target->WriteFatal(kind, name, message, detail, frames, frameCount);
        // The script's frames are read last, once the report is on the disk: a state broken by
        // the fault may not survive the reading.
        if (!lua) {
            lua = true;
            if (!::lua::RunningTraceback(script, sizeof script)) std::strcpy(script, "none (no script was running)");
        }
        if (written) target->AppendToFatal("--- Lua traceback\n", script);
        char text[sizeof native + sizeof script + FatalReportTarget::kPathSize + 512];
        SafeText t{text, sizeof text};
        t.Add("crash reporter: ");
        t.Add(message);
        if (written) {
            t.Add("; report written to ");
            t.Add(target->lastFatalPath());
        } else if (target->full()) {
            t.Add("; no report written: ");
            t.AddNumber(FatalReportTarget::kMaxReports);
            t.Add(" reports wait in the folder already");
        } else {
            t.Add("; the report could not be written");
        }
        t.Add("; native stack: ");
        t.Add(native);
        t.Add("; Lua traceback: ");
        t.Add(script);
        char line[sizeof text * 2 + 128];
        SafeText out{line, sizeof line};
        AddLogLine(out, text);
        WriteText(STDERR_FILENO, line);
        // The log file too, where a run's log is kept (--log); its lines are flushed one by one.
        if (int log = orvel::Log::fileDescriptor(); log >= 0) WriteText(log, line);
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
    // An uncaught exception already wrote its report; the abort that follows adds none.
    if (!(sig == SIGABRT && g_terminating.load())) {
        void* frames[kStackFrames];
        int count = ::backtrace(frames, kStackFrames);
        const int skip = count > 2 ? 2 : 0;  // this handler and the signal trampoline
        char detail[128];
        SafeText out{detail, sizeof detail};
        out.Add("fatal signal ");
        out.AddNumber(uint64_t(sig));
        out.Add(" (");
        out.Add(fatal_signals::SignalName(sig));
        out.Add(")");
        if (info && sig != SIGABRT) {
            out.Add(" at address ");
            out.AddHex(reinterpret_cast<uintptr_t>(info->si_addr));
        }
        out.Add("\n");
        char message[96];
        SafeText m{message, sizeof message};
        m.Add("fatal signal ");
        m.Add(fatal_signals::SignalName(sig));
        m.Add(" (");
        m.Add(fatal_signals::SignalMeaning(sig));
        m.Add(")");
        ReportToAll("signal", fatal_signals::SignalName(sig), message, detail, frames + skip, count - skip);
    }
    // End the process as the signal would have: through whatever was installed before.
    ::sigaction(sig, &g_previous[sig], nullptr);
    ::raise(sig);
}

void OnTerminate() {
    if (!g_terminating.exchange(true)) {
        std::string name = "std::terminate", what = "terminate called without an active exception";
        if (std::exception_ptr current = std::current_exception()) {
            if (const std::type_info* type = abi::__cxa_current_exception_type()) name = TypeName(*type);
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
                what = "an exception that is not a std::exception";
            }
        }
        std::string message = "uncaught exception " + name + ": " + what;
        void* frames[kStackFrames];
        int count = ::backtrace(frames, kStackFrames);
        ReportToAll("uncaught", name.c_str(), message.c_str(), (what + "\n").c_str(), frames, count);
    }
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

}  // namespace

// ---- FatalReportTarget ------------------------------------------------------------------------

void FatalReportTarget::SetFolder(const std::string& folder) {
    // An empty folder stays empty, which makes the report path relative to the working directory.
    std::string f = folder;
    if (!f.empty() && f.back() != '/') f += '/';
    // The last byte of folder_ is never written and stays zero from its initialiser, so a cut path
    // is still terminated; strncpy also clears the rest of a longer earlier one.
    std::strncpy(folder_, f.c_str(), kPathSize - 1);
}

void FatalReportTarget::SetIdentity(const std::string& text) {
    // The text goes into the buffer not in use and is published by the store at the end, so a
    // fault during the copy still reports the previous identity. Two calls must not overlap, as
    // both would fill the same buffer.
    int next = 1 - current_.load(std::memory_order_relaxed);
    std::strncpy(identity_[next], text.c_str(), kIdentitySize - 1);
    identity_[next][kIdentitySize - 1] = '\0';
    current_.store(next, std::memory_order_release);
}

void FatalReportTarget::AddLogLine(std::string_view line) {
    uint32_t slot = logNext_.load(std::memory_order_relaxed) % kLogLines;
    size_t n = std::min(line.size(), kLogLineSize - 1);
    // A newline becomes a space so that an entry stays one line in the report; text beyond 255
    // characters is dropped.
    for (size_t i = 0; i < n; ++i) log_[slot][i] = line[i] == '\n' ? ' ' : line[i];
    log_[slot][n] = '\0';
    // Counted only after the text is complete, so a reader does not take a half-written slot for
    // the newest line.
    logNext_.fetch_add(1, std::memory_order_release);
}

std::string FatalReportTarget::LogLines() const {
    std::string out;
    uint32_t next = logNext_.load(std::memory_order_acquire);
    // With 40 lines added, count is 32 and i runs from 8 to 39: slots 8 to 31, then 0 to 7, which
    // is oldest first.
    uint32_t count = std::min<uint32_t>(next, kLogLines);
    for (uint32_t i = next - count; i != next; ++i) {
        out += log_[i % kLogLines];
        out += '\n';
    }
    return out;
}


size_t FatalReportTarget::WriteFatal(const char* kind, const char* name, const char* message, const char* detail,
                                     void* const* frames, int frameCount) {
    full_ = false;
    if (!folder_[0]) {
        lastPath_[0] = '\0';
        return 0;
    }
    // The cap the app keeps for its own reports holds for these too.
    if (CountReports(folder_) >= int(kMaxReports)) {
        full_ = true;
        lastPath_[0] = '\0';
        return 0;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t pid = ::getpid();

    SafeText path{lastPath_, sizeof lastPath_};
    path.Add(folder_);
    AddTime(path, now.tv_sec, false);
    path.Add("-");
    path.AddNumber(uint64_t(pid));
    path.Add("-");
    path.AddNumber(NextSequence());
    path.Add("-");
    path.Add(kind);
    path.Add(".txt");
    int fd = ::open(lastPath_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastPath_[0] = '\0';
        return 0;
    }
    char head[1024];
    SafeText h{head, sizeof head};
    h.Add(crash_report::kFirstLine);
    h.Add("\nkind: ");
    h.Add(kind);
    h.Add("\nname: ");
    h.Add(name);
    h.Add("\nmessage: ");
    h.Add(message);
    h.Add("\ntime: ");
    AddTime(h, now.tv_sec, true);
    h.Add("\n");
    WriteText(fd, head);
    WriteText(fd, identity_[current_.load(std::memory_order_acquire)]);
    WriteText(fd, "--- detail\n");
    WriteText(fd, detail);
    if (frameCount > 0) {
        WriteText(fd, "--- native stack\n");
        char stack[6144];
        SafeText st{stack, sizeof stack};
        AddNativeStack(st, frames, frameCount, "\n");
        st.Add("\n");
        WriteText(fd, stack);
    }
    WriteText(fd, "--- log\n");
    uint32_t next = logNext_.load(std::memory_order_acquire);
    uint32_t count = next < kLogLines ? next : uint32_t(kLogLines);
    for (uint32_t i = next - count; i != next; ++i) {
        const char* line = log_[i % kLogLines];
        WriteAll(fd, line, ::strnlen(line, kLogLineSize));
        WriteText(fd, "\n");
    }
    ::fsync(fd);
    ::close(fd);
    return path.size;
}

void FatalReportTarget::AppendToFatal(const char* heading, const char* text) {
    if (!lastPath_[0]) return;
    int fd = ::open(lastPath_, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    WriteText(fd, heading);
    WriteText(fd, text);
    WriteText(fd, "\n");
    ::fsync(fd);
    ::close(fd);
}

// ---- installation -------------------------------------------------------------------------

namespace fatal_signals {

void Install() {
    std::call_once(g_installed, [] {
        struct sigaction action{};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int sig : kSignals) ::sigaction(sig, &action, &g_previous[sig]);
        g_previousTerminate = std::set_terminate(OnTerminate);
        // The first stack walk loads the unwinder (and allocates): done here, not in a handler.
        void* warm[4];
        ::backtrace(warm, 4);
    });
    // Each thread that installs gets a stack to report a stack overflow on, unless it has one
    // already (a sanitizer's); it lives as long as the thread may take signals.
    if (!t_altStack.memory) {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
        t_altStack.memory = static_cast<char*>(std::malloc(kAltStackSize));
        if (!t_altStack.memory) return;
        stack_t stack{};
        stack.ss_sp = t_altStack.memory;
        stack.ss_size = kAltStackSize;
        ::sigaltstack(&stack, nullptr);
    }
}

// Takes the first free slot, or returns if it meets the target first. The table keeps a bare
// pointer, so the target must outlive its arming.
void Arm(FatalReportTarget* target) {
    for (auto& slot : g_targets) {
        FatalReportTarget* expected = nullptr;
        if (slot.compare_exchange_strong(expected, target)) return;
        if (expected == target) return;
    }
}

// Goes through the whole table without stopping at a match, so no slot still holds the target
// afterwards.
void Disarm(FatalReportTarget* target) {
    for (auto& slot : g_targets) {
        FatalReportTarget* expected = target;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "SIGNAL";
    }
}

const char* SignalMeaning(int sig) {
    switch (sig) {
        case SIGSEGV: return "Segmentation fault";
        case SIGBUS: return "Bus error";
        case SIGFPE: return "Floating point exception";
        case SIGILL: return "Illegal instruction";
        case SIGABRT: return "Aborted";
        default: return "Fatal signal";
    }
}

}  // namespace fatal_signals
