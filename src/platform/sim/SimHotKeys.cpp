/*
 * Keeps a table of grabbed chords behind one mutex and plays the system's part in answering grabs,
 * presses and losses. A start has to succeed before a grab can. Presses and losses look up
 * matching grabs at once but reach the handlers later, through posted jobs that check the grab
 * again. Those jobs share ownership of the state, so they can still run after this object is gone.
 */
#include "platform/sim/SimHotKeys.h"

#include "platform/VirtualKeyPositions.h"

namespace quorvane {

SimHotKeys::SimHotKeys(MainExecutor& executor) : executor_(executor) {}

std::int32_t SimHotKeys::start(PressHandler onPress) {
    const std::lock_guard lock(state_->mutex);
    ++state_->startCount;
    // The first start settles the outcome: later calls return the same status and leave the
    // handler as it was. After failStart(5), the first start returns 5 and so does each one after
    // it.
    if (state_->startStatus) return *state_->startStatus;
    state_->startStatus = std::exchange(state_->nextStartFailure, 0);
    if (*state_->startStatus == 0) state_->handler = std::move(onPress);
    return *state_->startStatus;
}

std::optional<HotKeyGrabFailure> SimHotKeys::grab(std::uint32_t id, std::uint32_t keyCode,
                                                  std::uint8_t modifiers) {
    const std::lock_guard lock(state_->mutex);
    ++state_->grabCount;
    // Before any start there is no status, so -1 stands in and the grab fails with that code.
    if (state_->startStatus.value_or(-1) != 0)
        return HotKeyGrabFailure::failed(state_->startStatus.value_or(-1));
    if (!xkbKeyName(keyCode)) return HotKeyGrabFailure::noKey();
    if (state_->grabFailures > 0) {
        // Used up only by grabs that get past the start and key checks; an unknown key leaves the
        // count alone.
        --state_->grabFailures;
        return HotKeyGrabFailure::failed(state_->grabFailure);
    }
    modifiers &= hotkey::all;
    if (state_->heldElsewhere.contains({keyCode, modifiers})) return HotKeyGrabFailure::taken();
    // The caller's own grabs count as well: repeating a chord under the same id is also refused as
    // taken.
    for (const auto& [other, live] : state_->grabs)
        if (live.keyCode == keyCode && live.modifiers == modifiers) return HotKeyGrabFailure::taken();
    state_->grabs[id] = {id, keyCode, modifiers};
    return std::nullopt;
}

std::int32_t SimHotKeys::ungrab(std::uint32_t id) {
    const std::lock_guard lock(state_->mutex);
    state_->lost.erase(id);
    // The grab is gone even when a scripted failure is reported below, and an unknown id returns 0
    // without using up such a failure.
    if (state_->grabs.erase(id) == 0) return 0;
    if (state_->ungrabFailures == 0) return 0;
    --state_->ungrabFailures;
    return state_->ungrabFailure;
}

void SimHotKeys::setLossHandler(LossHandler onLoss) {
    const std::lock_guard lock(state_->mutex);
    state_->lossHandler = std::move(onLoss);
}

bool SimHotKeys::press(std::uint32_t keyCode, std::uint8_t modifiers) {
    const std::lock_guard lock(state_->mutex);
    modifiers &= hotkey::all;
    for (const auto& [id, live] : state_->grabs) {
        // A lost grab is skipped, so a press that only it matches ends up among the unclaimed
        // ones.
        if (live.keyCode != keyCode || live.modifiers != modifiers || state_->lost.contains(id)) continue;
        // Delivered only while the grab still lives when the job runs.
        executor_.post([state = state_, id = id] {
            // Copied under the mutex but called after its release, because a handler that calls
            // grab or ungrab would otherwise lock the same non-recursive mutex again.
            PressHandler handler;
            {
                const std::lock_guard lock(state->mutex);
                if (!state->grabs.contains(id)) return;
                handler = state->handler;
            }
            if (handler) handler(id);
        });
        return true;
    }
    ++state_->unclaimedPresses;
    return false;
}

void SimHotKeys::holdElsewhere(std::uint32_t keyCode, std::uint8_t modifiers) {
    const std::lock_guard lock(state_->mutex);
    state_->heldElsewhere.insert({keyCode, static_cast<std::uint8_t>(modifiers & hotkey::all)});
}

void SimHotKeys::releaseElsewhere(std::uint32_t keyCode, std::uint8_t modifiers) {
    const std::lock_guard lock(state_->mutex);
    state_->heldElsewhere.erase({keyCode, static_cast<std::uint8_t>(modifiers & hotkey::all)});
}

void SimHotKeys::loseGrabs(std::uint32_t keyCode, HotKeyGrabFailure failure) {
    const std::lock_guard lock(state_->mutex);
    for (const auto& [id, live] : state_->grabs) {
        // The insert yields false for a grab already lost, so a second call for the same key does
        // not report it twice.
        if (live.keyCode != keyCode || !state_->lost.insert(id).second) continue;
        executor_.post([state = state_, id = id, failure] {
            LossHandler handler;
            {
                const std::lock_guard lock(state->mutex);
                if (!state->grabs.contains(id)) return;
                handler = state->lossHandler;
            }
            if (handler) handler(id, failure);
        });
    }
}

void SimHotKeys::failStart(std::int32_t status) {
    const std::lock_guard lock(state_->mutex);
    // Waits for the first start, which takes it and resets it to 0; once a start status exists, it
    // has no effect.
    state_->nextStartFailure = status;
}

void SimHotKeys::failGrabs(std::int32_t code, int times) {
    const std::lock_guard lock(state_->mutex);
    state_->grabFailure = code;
    state_->grabFailures = times;
}

void SimHotKeys::failUngrabs(std::int32_t status, int times) {
    const std::lock_guard lock(state_->mutex);
    state_->ungrabFailure = status;
    state_->ungrabFailures = times;
}

std::vector<SimHotKeyGrab> SimHotKeys::grabs() const {
    const std::lock_guard lock(state_->mutex);
    std::vector<SimHotKeyGrab> result;
    // In ascending id order, with lost grabs included until they are ungrabbed.
    for (const auto& [id, live] : state_->grabs) result.push_back(live);
    return result;
}

int SimHotKeys::startCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->startCount;
}

int SimHotKeys::grabCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->grabCount;
}

int SimHotKeys::unclaimedPresses() const {
    const std::lock_guard lock(state_->mutex);
    return state_->unclaimedPresses;
}

}  // namespace quorvane
