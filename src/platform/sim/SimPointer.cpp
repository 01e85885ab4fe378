/*
 * Returns a copy of the pointer position in the shared desktop state, taken under that state's
 * mutex.
 */
#include "platform/sim/SimPointer.h"

#include "platform/sim/SimDesktopState.h"

namespace quorvane {

SimPointer::SimPointer(std::shared_ptr<SimDesktopState> state) : state_(std::move(state)) {}

Point SimPointer::pointerLocation() {
    const std::lock_guard lock(state_->mutex);
    return state_->pointer;
}

}  // namespace quorvane
