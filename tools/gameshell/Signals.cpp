/*
 * Carries a termination signal from its handler to ordinary code through one atomic number.
 * WatchSignals consumes it in a frame hook and asks the engine to quit, while NoteSignals leaves
 * polling to the caller.
 */
#include "tools/gameshell/Signals.h"

#include <atomic>
#include <csignal>
#include <string>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "tools/gameshell/ExitCode.h"

namespace {

// A signal is the process's: the handler may only leave a mark for the frame loop.
std::atomic<int> g_signal{0};

void OnSignal(int sig) { g_signal = sig; }

const char* SignalWord(int sig) {
    switch (sig) {
        case SIGINT: return "interrupted";
        case SIGHUP: return "the terminal closed";
        default: return "terminated";
    }
}

}  // namespace

void NoteSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
}

// Reading does not clear the mark, so a loop may ask repeatedly.
int PendingSignal() { return g_signal.load(); }

void WatchSignals(orvel::Engine& engine) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
    engine.AddFrameHook(orvel::FramePhase::BeforeUpdate, [&engine] {
        // exchange clears the mark, so one signal makes one quit request. SIGTERM, 15, gives
        // status 143.
        if (int sig = g_signal.exchange(0)) {
            orvel::Log::Warning(std::string("gameshell: ") + SignalWord(sig) + ", quitting");
            engine.RequestQuit(exitcode::kSignalBase + sig);
        }
    });
}
