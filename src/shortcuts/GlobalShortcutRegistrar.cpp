/*
 * Turns a chord into a platform grab in steps: check it, start the platform's callbacks once, grab
 * under a fresh id, then record token to id and id to handler. A press arrives with only the id
 * and looks up its handler in a new task; unregistering goes from token to id and drops both
 * entries. The maps sit in shared state that the press callback holds weakly, so a press that
 * outlasts the registrar does nothing.
 */
#include "shortcuts/GlobalShortcutRegistrar.h"

#include <algorithm>
#include <vector>

#include "async/TaskHandle.h"
#include "platform/LogCategories.h"

namespace quorvane {

// Chords that differ only in the function bit give the same bits, and so the same grab.
std::uint8_t hotKeyModifiers(ShortcutModifiers modifiers) {
    std::uint8_t bits = 0;
    if (modifiers.contains(ShortcutModifiers::command())) bits |= hotkey::command;
    if (modifiers.contains(ShortcutModifiers::option())) bits |= hotkey::option;
    if (modifiers.contains(ShortcutModifiers::control())) bits |= hotkey::control;
    if (modifiers.contains(ShortcutModifiers::shift())) bits |= hotkey::shift;
    return bits;
}

namespace {

GlobalShortcutRegistrationFailure registrationFailure(const HotKeyGrabFailure& failure) {
    using Failure = GlobalShortcutRegistrationFailure;
    switch (failure.kind) {
        case HotKeyGrabFailure::Kind::taken:
            return Failure::conflict(Failure::takenStatus);
        case HotKeyGrabFailure::Kind::noKey:
            return Failure::invalidChord();
        case HotKeyGrabFailure::Kind::failed:
            break;
    }
    return Failure::system(failure.code);
}

}  // namespace

GlobalShortcutRegistrar::GlobalShortcutRegistrar(HotKeyGrabbing& grabber, MainExecutor& executor,
                                                 UuidGenerating& uuids)
    : grabber_(grabber), executor_(executor), uuids_(uuids) {}

// The tokens are copied first because unregister erases from the map being walked.
GlobalShortcutRegistrar::~GlobalShortcutRegistrar() {
    std::vector<GlobalShortcutRegistrationToken> tokens;
    for (const auto& [token, id] : state_->idsByToken) tokens.push_back(token);
    for (const auto& token : tokens) unregister(token);
    // The platform's loss callback captures this, so it must be cleared before the registrar goes;
    // it was set only if installHandler ran.
    if (handlerStatus_) grabber_.setLossHandler(nullptr);
}

Expected<GlobalShortcutRegistrationToken, GlobalShortcutRegistrationFailure>
GlobalShortcutRegistrar::registerShortcut(const ShortcutChord& chord, GlobalShortcutHandler handler) {
    using Failure = GlobalShortcutRegistrationFailure;
    if (chord.keyCode > 127) return Unexpected{Failure::invalidChord()};
    const ShortcutModifiers required =
        ShortcutModifiers::command() | ShortcutModifiers::option() | ShortcutModifiers::control();
    // Shift and function do not count here: Shift+A is refused, Control+Shift+A passes. This test
    // precedes the Fn test, so Fn+A alone reports a missing modifier.
    if ((chord.modifiers.rawValue & required.rawValue) == 0) return Unexpected{Failure::missingModifier()};
    if (chord.modifiers.contains(ShortcutModifiers::function()) && !chord.isFunctionKey())
        return Unexpected{Failure::heldFn()};
    if (const std::int32_t status = installHandler(); status != 0) return Unexpected{Failure::system(status)};

    const std::uint32_t id = nextHotKeyID_++;  // used up whatever the outcome; wraps at 2^32
    if (const auto failure = grabber_.grab(id, chord.keyCode, hotKeyModifiers(chord.modifiers)))
        return Unexpected{registrationFailure(*failure)};
    // The maps are filled only after the grab succeeded, so a refused chord leaves no entry
    // behind.
    const GlobalShortcutRegistrationToken token{uuids_.makeRandom()};
    state_->idsByToken[token] = id;
    state_->handlersByID[id] = std::move(handler);
    return token;
}

void GlobalShortcutRegistrar::unregister(const GlobalShortcutRegistrationToken& token) {
    const auto found = state_->idsByToken.find(token);
    if (found == state_->idsByToken.end()) return;
    const std::uint32_t id = found->second;
    state_->idsByToken.erase(found);
    if (state_->handlersByID.erase(id) == 0) return;
    // Both entries are already gone, so a failed ungrab is only logged and a later press of this
    // id finds no handler.
    if (const std::int32_t status = grabber_.ungrab(id); status != 0)
        logging::shortcuts().error("Could not unregister hotkey ID %{public}u, status %{public}d", id,
                                   status);
}

void GlobalShortcutRegistrar::setLossHandler(GlobalShortcutLossHandler handler) {
    state_->onLoss = std::move(handler);
}

void GlobalShortcutRegistrar::grabLost(std::uint32_t id, HotKeyGrabFailure failure) {
    const auto found =
        std::ranges::find_if(state_->idsByToken, [&](const auto& entry) { return entry.second == id; });
    if (found == state_->idsByToken.end()) return;
    // A copy, because unregister erases the map entry that found points to, and the token is still
    // needed for the callback.
    const GlobalShortcutRegistrationToken token = found->first;
    unregister(token);
    // Calls a copy of the handler, so the callback may replace the stored one while it runs.
    if (const GlobalShortcutLossHandler onLoss = state_->onLoss) onLoss(token, registrationFailure(failure));
}

std::size_t GlobalShortcutRegistrar::liveCount() const {
    return state_->idsByToken.size();
}

std::int32_t GlobalShortcutRegistrar::installHandler() {
    // A failed start is remembered too: each later registration then fails with the same status,
    // without another attempt.
    if (handlerStatus_) return *handlerStatus_;
    // The press is handled in a task of its own, so a handler never runs inside the platform's callback
    // and may await a whole project switch.
    // Runs as a job on the main thread; the destructor takes it back before the registrar goes.
    grabber_.setLossHandler([this](std::uint32_t id, HotKeyGrabFailure failure) { grabLost(id, failure); });
    handlerStatus_ = grabber_.start([weak = std::weak_ptr(state_), &executor = executor_](std::uint32_t id) {
        if (auto state = weak.lock()) spawn(executor, dispatch(std::move(state), id));
    });
    return *handlerStatus_;
}

Task<void> GlobalShortcutRegistrar::dispatch(std::shared_ptr<State> state, std::uint32_t id) {
    const auto found = state->handlersByID.find(id);
    if (found == state->handlersByID.end()) co_return;  // unregistered since the press
    // The copy lives in the coroutine, so the handler survives when its own registration is
    // removed while it is suspended.
    const GlobalShortcutHandler handler = found->second;
    co_await handler();
}

}  // namespace quorvane
