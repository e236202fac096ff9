#pragma once
// The exit statuses of `gameshell`, in one place: the runner and the script harness map every
// outcome to one of these (and an app's own Application.Quit(code)).
namespace orvel {
class Engine;
}

namespace exitcode {

inline constexpr int kOk = 0;          // a clean quit: the app's own, or a frame or time limit
inline constexpr int kFailure = 1;     // a fatal error, an uncaught script error under exec
inline constexpr int kUsage = 2;       // bad arguments, a missing script, a broken app package
inline constexpr int kSignalBase = 128;  // + the signal that interrupted the app

// The status of an app that ran: its own exit code, or kUsage when its package turned out broken.
int OfApp(const orvel::Engine& engine);

}  // namespace exitcode
