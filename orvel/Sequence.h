#pragma once
// Sequences of steps that run across frames, as C++20 coroutines owned by a component:
//
//   orvel::Sequence GameManager::OnUpdateResource() {
//       co_await orvel::WaitSeconds{0.1f};
//       co_await orvel::WaitDone(req);   // anything with isDone(): a web request, a load
//       co_await OnDownload();          // a nested sequence runs to its end first
//   }
//
// Never write a lambda that captures by copy inside the co_await expression itself:
// GCC 12 destroys such a closure's captures twice. Use WaitDone, or name the lambda first:
//   auto ready = [req] { return req->isDone(); };
//   co_await orvel::WaitUntil(ready);
//
// A sequence starts at once (up to its first wait) when a component starts it, and is
// stopped when that component is destroyed or its scene object is deactivated.
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace orvel {

struct WaitSeconds { double seconds; };      // game (scaled) time
struct WaitRealSeconds { double seconds; };  // real time, not scaled
struct NextFrame {};                         // resume on the next frame's update
struct EndOfFrame {};                        // resume at the end of this frame
struct FixedStep {};                         // resume after the next physics step
// Checked once per frame. A class with a constructor, not an aggregate: GCC 12 destroys the
// members of an aggregate temporary in a co_await expression twice.
struct WaitUntil {
    template <class F>
    explicit WaitUntil(F&& f) : done(std::forward<F>(f)) {}
    std::function<bool()> done;
};

// Waits until `operation->isDone()`; holds the operation (a shared_ptr) for as long as it waits.
template <class P>
WaitUntil WaitDone(P operation) {
    return WaitUntil([operation] { return operation->isDone(); });
}

class Sequence {
public:
    enum class WaitKind { None, Seconds, RealSeconds, Frame, EndOfFrame, FixedStep, Until, Child };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;  // resume time for Seconds / RealSeconds
        std::function<bool()> predicate;
        std::coroutine_handle<promise_type> child;
        std::exception_ptr error;

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(const WaitSeconds& w);
        std::suspend_always await_transform(const WaitRealSeconds& w);
        std::suspend_always await_transform(const NextFrame&);
        std::suspend_always await_transform(const EndOfFrame&);
        std::suspend_always await_transform(const FixedStep&);
        std::suspend_always await_transform(WaitUntil&& w);
        std::suspend_always await_transform(const WaitUntil& w);
        std::suspend_always await_transform(Sequence&& child);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Sequence() { Reset(); }

    bool valid() const { return bool(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

}  // namespace orvel
