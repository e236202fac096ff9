/*
 * Turns the reason an engine quit into the process's exit status; only a quit by the app itself
 * passes on the app's own code.
 */
#include "tools/gameshell/ExitCode.h"

#include "orvel/Engine.h"

namespace exitcode {

int OfApp(const orvel::Engine& engine) {
    switch (engine.quitCause()) {
        case orvel::QuitCause::App: return engine.exitCode();
        case orvel::QuitCause::Limit: return kLimit;
        case orvel::QuitCause::ErrorDialog: return kErrorDialog;
        case orvel::QuitCause::BrokenPackage: return kUsage;
        case orvel::QuitCause::Fatal: return kFailure;
    }
    return kFailure;
}

}  // namespace exitcode
