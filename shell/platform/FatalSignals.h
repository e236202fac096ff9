#pragma once
// Reports of the faults a process does not survive: fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) and C++ exceptions nobody caught. The signal handler makes only
// async-signal-safe calls (open, write, fsync, close, clock_gettime, getpid, sigaction, raise,
// and lock-free atomic loads):
// everything it writes was prepared beforehand by the app, in a FatalReportTarget.
//
// Signal dispositions belong to the process, so this is the shell's one piece of process-wide
// state: a fixed table of the armed targets (one per app of the process). A fatal signal
// writes one report into each (with the native stack and the Lua traceback of the script running
// on the faulting thread), prints one line naming the signal, the report, the native stack and
// the Lua traceback on stderr and into the log file, and then ends the process with the signal
// through the handler that was installed before. Reports are capped at kMaxReports per folder.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FatalReportTarget {
public:
    static constexpr size_t kPathSize = 1024;
    static constexpr size_t kIdentitySize = 16 * 1024;
    static constexpr size_t kLogLines = 32;
    static constexpr size_t kLogLineSize = 256;

    // The folder the reports go to, ending with "/".
    void SetFolder(const std::string& folder);
    // The identity lines and data sections of every report (crash_report::FormatIdentity).
    void SetIdentity(const std::string& text);
    // One more log line for the ring of the latest ones. Callers serialise their calls.
    void AddLogLine(std::string_view line);
    // The ring's lines, oldest first (for the reports the app writes itself).
    std::string LogLines() const;
    // The next report's sequence number.
    uint32_t NextSequence() { return sequence_.fetch_add(1) + 1; }
    // Path of the latest report written by the handlers ("" when none); async-signal-safe.
    const char* lastFatalPath() const { return lastPath_; }

    // Reports wait in the folder until posted; past this many no more are written.
    static constexpr size_t kMaxReports = 64;

    // Writes one report with the prepared parts and the native frames; async-signal-safe.
    // Returns the path's length (0 when nothing could be written: no folder, or `full()`); the
    // path is in lastPath_.
    size_t WriteFatal(const char* kind, const char* name, const char* message, const char* detail,
                      void* const* frames = nullptr, int frameCount = 0);
    // Appends a section to the report WriteFatal wrote last; async-signal-safe.
    void AppendToFatal(const char* heading, const char* text);
    // The last WriteFatal found kMaxReports reports waiting.
    bool full() const { return full_; }

private:
    char folder_[kPathSize] = {};
    char identity_[2][kIdentitySize] = {};
    std::atomic<int> current_{0};
    char log_[kLogLines][kLogLineSize] = {};
    std::atomic<uint32_t> logNext_{0};
    std::atomic<uint32_t> sequence_{0};
    char lastPath_[kPathSize + 128] = {};
    bool full_ = false;
};

namespace fatal_signals {

// Installs the handlers once per process (idempotent), and an alternate signal stack for the
// calling thread so that a stack overflow can still be reported.
void Install();
// Reports of fatal faults go to `target` until it is disarmed. Arm it only after Install.
void Arm(FatalReportTarget* target);
void Disarm(FatalReportTarget* target);

// The signal's name ("SIGSEGV") and meaning ("Segmentation fault"); async-signal-safe.
const char* SignalName(int sig);
const char* SignalMeaning(int sig);

}  // namespace fatal_signals
