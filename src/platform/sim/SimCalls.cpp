/*
 * Selects recorded calls by their set fields, and parks calling threads on a condition variable
 * shared by all copies of a hang.
 */
#include "platform/sim/SimCalls.h"

#include <algorithm>

namespace quorvane {

bool SimCallMatcher::matches(const SimCallRecord& call, std::optional<std::int32_t> ownerPid) const {
    if (kind && *kind != call.kind) return false;
    if (name && std::find(call.names.begin(), call.names.end(), *name) == call.names.end()) return false;
    if (element && *element != call.element) return false;
    // A call whose element has no owning process never matches a set pid.
    if (pid && ownerPid != pid) return false;
    return true;
}

SimHang::SimHang() : state_(std::make_shared<State>()) {}

void SimHang::release() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->changed.notify_all();
}

bool SimHang::isReleased() const {
    const std::lock_guard lock(state_->mutex);
    return state_->released;
}

void SimHang::waitUntilHeld(int count) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->held >= count; });
}

int SimHang::heldCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->held;
}

void SimHang::hold() const {
    std::unique_lock lock(state_->mutex);
    // Arrivals after the release pass through uncounted, so waitUntilHeld must not expect them.
    if (state_->released) return;
    // The count never goes down: after two calls were held and released, heldCount() is still 2.
    ++state_->held;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return state_->released; });
}

}  // namespace quorvane
