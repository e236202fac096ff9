/*
 * Relays log messages to handlers on a single thread, the one that first creates this state for
 * the current engine. The constructor adds both a log listener and a BeforeUpdate frame hook. A
 * message logged on that thread goes straight to Deliver, while one from another thread waits in
 * the mailbox until the hook delivers it in arrival order.
 */
#include "orvel/LogEvent.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace orvel {
namespace {

struct Pending {
    std::string condition, stackTrace;
    int type;
};

// Shared with the log listener, which may outlive the app by a message on another thread.
struct Mailbox {
    std::mutex mutex;
    std::vector<Pending> pending;
};

struct LogEventState {
    std::vector<std::pair<uint64_t, LogEvent::Handler>> handlers;
    uint64_t nextId = 1;
    std::thread::id mainThread = std::this_thread::get_id();
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    uint64_t listener = 0;
    bool delivering = false;

    LogEventState() {
        // The listener holds the mailbox weakly, so a late call on another thread finds it gone
        // and drops the message.
        std::weak_ptr<Mailbox> weak = mailbox;
        // Other threads touch only the mailbox: the state itself is the main thread's.
        listener = Log::AddTypedListener([this, weak, main = mainThread](LogType type, std::string_view message, std::string_view stack) {
            if (std::this_thread::get_id() == main) return Deliver(std::string(message), std::string(stack), int(type));
            if (auto box = weak.lock()) {
                std::lock_guard lock(box->mutex);
                box->pending.push_back({std::string(message), std::string(stack), int(type)});
            }
        });
        Engine::Current().AddFrameHook(FramePhase::BeforeUpdate, [this] {
            std::vector<Pending> batch;
            {
                // The swap empties the mailbox under the lock and the handlers run after its
                // release, so other threads can go on logging meanwhile.
                std::lock_guard lock(mailbox->mutex);
                batch.swap(mailbox->pending);
            }
            for (auto& p : batch) Deliver(p.condition, p.stackTrace, p.type);
        });
    }
    ~LogEventState() { Log::RemoveListener(listener); }

    void Deliver(const std::string& condition, const std::string& stack, int type) {
        if (delivering) return;  // a handler that logs must not feed itself
        delivering = true;
        // A handler subscribed during delivery first hears the next message, and one unsubscribed
        // during it is still called for this one.
        auto copy = handlers;  // handlers may unsubscribe while called
        for (auto& [id, fn] : copy) fn(condition, stack, type);
        delivering = false;
    }
};

LogEventState& State() { return Engine::Current().Statics<LogEventState>(); }

}  // namespace

uint64_t LogEvent::Subscribe(Handler handler) {
    auto& s = State();
    uint64_t id = s.nextId++;
    s.handlers.emplace_back(id, std::move(handler));
    return id;
}

void LogEvent::Unsubscribe(uint64_t id) {
    // State() needs a current engine, so an unsubscribe that comes after the engine is gone does
    // nothing.
    if (!Engine::HasCurrent()) return;
    std::erase_if(State().handlers, [id](auto& entry) { return entry.first == id; });
}

}  // namespace orvel
