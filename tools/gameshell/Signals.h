#pragma once
// SIGINT, SIGTERM and SIGHUP quit the app cleanly (exit status 128 + signal).
namespace orvel {
class Engine;
}

// Quits `engine` at the start of the next frame after a signal (`run`).
void WatchSignals(orvel::Engine& engine);
// Only notes the signals; PendingSignal() tells the first one (0: none). For loops that step many
// engines (`swarm`).
void NoteSignals();
int PendingSignal();
