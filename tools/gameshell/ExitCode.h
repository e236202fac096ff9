#pragma once
// The exit statuses of `gameshell`, in one place: the runner and the script harness map every
// outcome to one of these (and an app's own Application.Quit(code)). docs/runner.md lists them.
namespace orvel {
class Engine;
}

namespace exitcode {

inline constexpr int kOk = 0;            // the app quit by itself; a script that finished
inline constexpr int kFailure = 1;       // a fatal error, an uncaught script error under exec, a strict run's error
inline constexpr int kUsage = 2;         // bad arguments, a missing script, a broken app package
inline constexpr int kLimit = 3;         // a frame or time limit was reached (--frames, --seconds)
inline constexpr int kErrorDialog = 4;   // the app quit from an error dialog (network error, update failed, no storage)
inline constexpr int kSignalBase = 128;  // + the signal that interrupted the app

// The status of an app that ran, from why it quit (its own exit code when it quit by itself).
int OfApp(const orvel::Engine& engine);

}  // namespace exitcode
