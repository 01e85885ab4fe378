/*
 * Turns the overlay's delayed action into a timer whose action is handed to the main executor, and
 * wraps the timer's token so that the overlay controller can cancel it without knowing the timer
 * type.
 */
#include "shortcuts/TimerProjectSwitchOverlayScheduler.h"

namespace quorvane {
namespace {

class TimerCancellation final : public ProjectSwitchOverlayCancellation {
public:
    explicit TimerCancellation(TimerToken token) : token_(std::move(token)) {}
    void cancel() override {
        token_.cancel();
        token_ = {};
    }

private:
    TimerToken token_;
};

}  // namespace

std::unique_ptr<ProjectSwitchOverlayCancellation> TimerProjectSwitchOverlayScheduler::schedule(
    Duration delay, UniqueFunction<void()> action) {
    return std::make_unique<TimerCancellation>(
        timers_.scheduleAfter(delay, mainExecutor_, std::move(action)));
}

}  // namespace quorvane
