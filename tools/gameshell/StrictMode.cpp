/*
 * Ends a run on the first error its ErrorWatch does not allow: a frame-end hook asks the engine to
 * quit, and Judge settles the exit status later, so that errors logged after the last frame count
 * too.
 */
#include "tools/gameshell/StrictMode.h"

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "tools/gameshell/ExitCode.h"

StrictMode::StrictMode(orvel::Engine& engine, AllowedErrors allowed)
    : StrictMode(engine, std::make_shared<ErrorWatch>(std::move(allowed))) {}

StrictMode::StrictMode(orvel::Engine& engine, std::shared_ptr<ErrorWatch> watch) : watch_(std::move(watch)) {
    engine.AddFrameHook(orvel::FramePhase::EndOfFrame, [watch = watch_, acted = false, &engine]() mutable {
        // Further frames may end while the engine quits; they must not report again.
        if (acted) return;
        std::optional<std::string> first = watch->firstError();
        if (!first) return;
        acted = true;
        orvel::Log::Error("gameshell: --strict: quitting on the first error: " + *first);
        engine.RequestQuit(exitcode::kFailure, orvel::QuitCause::Fatal);
    });
}

int StrictMode::Judge(int status, const ErrorWatch& watch) {
    if (status >= exitcode::kSignalBase || !watch.firstError()) return status;
    return exitcode::kFailure;
}
