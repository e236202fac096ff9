#pragma once
// `--strict`: the first error-level log line of a run that no --allow-error pattern matches (an
// uncaught script error is one: under "GameManager.OnInitialize", "ResManager.Initialize", in a
// coroutine, a frame listener or a download callback) ends the run at the end of that frame with
// exit status 1, naming it. Allowed errors never end it; they are listed at the end
// (ErrorWatch.h). Without --strict errors are reported and the app runs on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/gameshell/ErrorWatch.h"

namespace orvel {
class Engine;
}

class StrictMode {
public:
    // Watches the log while it lives; keep it for the engine's run and its teardown.
    explicit StrictMode(orvel::Engine& engine, AllowedErrors allowed = {});
    // With a watch of the caller's, which may outlive the engine to judge its teardown too.
    StrictMode(orvel::Engine& engine, std::shared_ptr<ErrorWatch> watch);
    StrictMode(const StrictMode&) = delete;
    StrictMode& operator=(const StrictMode&) = delete;

    const ErrorWatch& watch() const { return *watch_; }
    std::optional<std::string> firstError() const { return watch_->firstError(); }
    // The exit status of a strict run that would otherwise end with `status`: 1 once an error that
    // is not allowed was logged, at any time until now (the teardown's included), unless a signal
    // ended the run; `status` otherwise.
    int Judge(int status) const { return Judge(status, *watch_); }
    static int Judge(int status, const ErrorWatch& watch);

private:
    std::shared_ptr<ErrorWatch> watch_;  // shared with the engine's frame hook
};
