#pragma once
// `--strict`: the first error-level log line of a run (an uncaught script error is one: under
// "GameManager.OnInitialize", "ResManager.Initialize", in a coroutine, a frame listener or a
// download callback) ends the run at the end of that frame with exit status 1, naming it.
// Without it errors are reported and the app runs on.
#include <cstdint>
#include <memory>

namespace orvel {
class Engine;
}

class StrictMode {
public:
    // Watches the log while it lives; keep it for the engine's run.
    explicit StrictMode(orvel::Engine& engine);
    ~StrictMode();
    StrictMode(const StrictMode&) = delete;
    StrictMode& operator=(const StrictMode&) = delete;

private:
    struct Seen;
    std::shared_ptr<Seen> seen_;
    uint64_t listener_ = 0;
};
