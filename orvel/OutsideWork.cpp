/*
 * Raises the shared count when a piece of work begins and lowers it once when it ends. The active
 * flag records who owes the decrement, and a move hands that debt over.
 */
#include "orvel/OutsideWork.h"

#include "orvel/Engine.h"

namespace orvel {

OutsideWork::OutsideWork(std::shared_ptr<OutsideWorkCount> count) : count_(std::move(count)) {
    if (!count_) return;
    count_->count_.fetch_add(1);
    active_ = true;
}

OutsideWork OutsideWork::Begin() {
    if (!Engine::HasCurrent()) return {};
    return OutsideWork(Engine::Current().outsideWork());
}

OutsideWork::OutsideWork(OutsideWork&& other) noexcept : count_(std::move(other.count_)), active_(other.active_.exchange(false)) {}

OutsideWork& OutsideWork::operator=(OutsideWork&& other) noexcept {
    if (this != &other) {
        // Work already held here ends first, or its count would never come down.
        End();
        count_ = std::move(other.count_);
        active_ = other.active_.exchange(false);
    }
    return *this;
}

void OutsideWork::End() {
    // The exchange lets just one of several racing callers see true, so the count drops once.
    if (active_.exchange(false)) count_->count_.fetch_sub(1);
}

}  // namespace orvel
