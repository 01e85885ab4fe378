#include "platform/sim/SimKeyboardHold.h"

#include <utility>

namespace quorvane {

SimKeyboardHold::SimKeyboardHold(MainExecutor& executor, TimerScheduling& timers,
                                 std::function<std::optional<std::int32_t>()> focused)
    : executor_(executor), timers_(timers), focused_(std::move(focused)) {}

std::uint64_t SimKeyboardHold::hold() {
    if (!holding_) return begin();
    unjoinedLimit_.cancel();
    return number_;
}

void SimKeyboardHold::pressShortcut() {
    if (holding_) return;
    const std::uint64_t number = begin();
    unjoinedLimit_ = timers_.scheduleAfter(unjoinedHold, executor_, [this, number] { release(number); });
}

std::uint64_t SimKeyboardHold::begin() {
    holding_ = true;
    ++holdCount_;
    const std::uint64_t number = ++number_;
    limit_ = timers_.scheduleAfter(longestHold, executor_, [this, number] { release(number); });
    return number;
}

void SimKeyboardHold::release(std::uint64_t number) {
    if (!holding_ || number != number_) return;
    holding_ = false;
    limit_.cancel();
    unjoinedLimit_.cancel();
    deliver(std::exchange(held_, {}));
}

void SimKeyboardHold::type(const std::string& keys) {
    if (holding_)
        held_ += keys;
    else
        deliver(keys);
}

void SimKeyboardHold::deliver(const std::string& keys) {
    if (keys.empty()) return;
    received_[focused_ ? focused_().value_or(-1) : -1] += keys;
}

}  // namespace quorvane
