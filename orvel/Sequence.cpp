/*
 * Records in the coroutine's promise what a co_await waits for, then suspends. World::Drive and
 * World::ResumeSequences read that record to decide when to resume, so each overload sets wait
 * together with the data that kind needs.
 */
#include "orvel/Sequence.h"

#include "orvel/World.h"

namespace orvel {

using P = Sequence::promise_type;

std::suspend_always P::await_transform(const WaitSeconds& w) {
    wait = WaitKind::Seconds;
    // An absolute time, so a wait of 2 begun at 10 ends at 12.
    until = CurrentWorld().time.time + w.seconds;
    return {};
}
std::suspend_always P::await_transform(const WaitRealSeconds& w) {
    wait = WaitKind::RealSeconds;
    until = CurrentWorld().time.realtime + w.seconds;
    return {};
}
std::suspend_always P::await_transform(const NextFrame&) {
    wait = WaitKind::Frame;
    return {};
}
std::suspend_always P::await_transform(const EndOfFrame&) {
    wait = WaitKind::EndOfFrame;
    return {};
}
std::suspend_always P::await_transform(const FixedStep&) {
    wait = WaitKind::FixedStep;
    return {};
}
std::suspend_always P::await_transform(WaitUntil&& w) {
    wait = WaitKind::Until;
    predicate = std::move(w.done);
    return {};
}
std::suspend_always P::await_transform(const WaitUntil& w) {
    wait = WaitKind::Until;
    predicate = w.done;
    return {};
}
std::suspend_always P::await_transform(Sequence&& c) {
    wait = WaitKind::Child;
    // Release keeps the temporary Sequence from destroying the frame; World then frees it.
    child = c.Release();
    return {};
}

}  // namespace orvel
