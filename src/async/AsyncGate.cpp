#include "async/AsyncGate.h"

namespace quorvane::detail {

bool GateState::tryProceedLocked() noexcept {
    if (held_) return false;
    held_ = true;
    return true;
}

void GateState::release() {
    Waiter* next = nullptr;
    {
        std::lock_guard lock(mutex_);
        next = popLocked();
        // `held_` stays true when a waiter takes over, so `tryProceedLocked` keeps refusing
        // newcomers until that waiter releases in turn.
        if (next == nullptr) held_ = false;
    }
    if (next != nullptr) resume(*next, true);
}

}  // namespace quorvane::detail
