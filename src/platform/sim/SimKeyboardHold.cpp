/*
 * Collects typed keys while a hold runs and hands them over in one piece when it ends. `begin`
 * gives each hold a fresh number and its long limit, and `release` and `runOut` are the two ways
 * out. Both check the number first, so a timer or caller left over from an earlier hold changes
 * nothing.
 */
#include "platform/sim/SimKeyboardHold.h"

#include <utility>

namespace quorvane {

SimKeyboardHold::SimKeyboardHold(MainExecutor& executor, TimerScheduling& timers,
                                 std::function<std::optional<std::int32_t>()> focused,
                                 std::function<std::optional<std::int32_t>(std::uint32_t)> windowProcess)
    : executor_(executor),
      timers_(timers),
      focused_(std::move(focused)),
      windowProcess_(std::move(windowProcess)) {}

// Joins a running hold instead of starting a second one: the caller gets the number already in
// use, and dropping the short limit leaves `limit_`, still counted from when the hold began.
std::uint64_t SimKeyboardHold::hold() {
    if (!holding_) return begin();
    unjoinedLimit_.cancel();
    return number_;
}

void SimKeyboardHold::pressShortcut() {
    if (holding_) return;
    const std::uint64_t number = begin();
    unjoinedLimit_ = timers_.scheduleAfter(unjoinedHold, executor_, [this, number] { runOut(number); });
}

std::uint64_t SimKeyboardHold::begin() {
    holding_ = true;
    ++holdCount_;
    const std::uint64_t number = ++number_;
    // An aim belongs to one hold; without the reset, the next hold to run out could send its keys
    // to the previous hold's window.
    aim_.reset();
    limit_ = timers_.scheduleAfter(longestHold, executor_, [this, number] { runOut(number); });
    return number;
}

void SimKeyboardHold::aim(std::uint64_t number, std::uint32_t windowNumber) {
    if (holding_ && number == number_) aim_ = windowNumber;
}

void SimKeyboardHold::runOut(std::uint64_t number) {
    if (!holding_ || number != number_) return;
    std::optional<std::int32_t> process;
    if (aim_ && windowProcess_) process = windowProcess_(*aim_);
    holding_ = false;
    limit_.cancel();
    unjoinedLimit_.cancel();
    // The exchange empties `held_` as it passes the keys on, so the next hold starts with nothing
    // buffered. A null `process` makes `deliver` fall back to the focus.
    deliver(std::exchange(held_, {}), process);
}

// Ignores `aim_`, unlike `runOut`: the keys go to whichever process has the focus now.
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

void SimKeyboardHold::deliver(const std::string& keys, std::optional<std::int32_t> process) {
    if (keys.empty()) return;
    if (!process && focused_) process = focused_();
    received_[process.value_or(-1)] += keys;
}

}  // namespace quorvane
