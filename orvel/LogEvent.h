#pragma once
// The app's log-message event on the main thread: every message logged while this app runs,
// with its type (as an int of LogType) and stack trace. Messages of other threads arrive at the
// start of the next frame; the main thread's at once.
#include <cstdint>
#include <functional>
#include <string>

namespace orvel {

class LogEvent {
public:
    using Handler = std::function<void(const std::string& condition, const std::string& stackTrace, int type)>;
    static uint64_t Subscribe(Handler handler);
    static void Unsubscribe(uint64_t id);
};

}  // namespace orvel
