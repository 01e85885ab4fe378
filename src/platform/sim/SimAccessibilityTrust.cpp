/*
 * Answers trust questions from the shared desktop state, and reports no window manager name and
 * default abilities while trust is off. A prompting call can switch trust on, which is announced
 * through the outbox to the subscribers registered here.
 */
#include "platform/sim/SimAccessibilityTrust.h"

#include "platform/sim/SimDesktopState.h"

namespace quorvane {

SimAccessibilityTrust::SimAccessibilityTrust(std::shared_ptr<SimDesktopState> state)
    : state_(std::move(state)) {}

bool SimAccessibilityTrust::isTrusted(bool prompt) {
    return state_->mutate([&](SimDesktopState::Outbox& outbox) {
        if (!prompt) return state_->trusted;
        // The user's answer to the prompt arrives after the call: the call itself reports the old trust.
        ++state_->trustPromptCount;
        // With granting on, two prompting calls in a row from the untrusted state return false,
        // then true, and leave the count at 2.
        const bool before = state_->trusted;
        if (!before && state_->grantsTrustOnPrompt) {
            state_->trusted = true;
            state_->announceTrustChange(outbox);
        }
        return before;
    });
}

std::optional<std::string> SimAccessibilityTrust::windowManagerName() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->trusted) return std::nullopt;
    return state_->windowManagerName;
}

WindowManagerAbilities SimAccessibilityTrust::windowManagerAbilities() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->trusted) return {};
    return state_->windowManagerAbilities;
}

EventSubscription SimAccessibilityTrust::subscribeTrustChanges(std::function<void()> handler) {
    auto subscriber = std::make_shared<SimDesktopState::TrustSubscriber>(std::move(handler));
    {
        const std::lock_guard lock(state_->mutex);
        state_->trustSubscribers.push_back(subscriber);
    }
    // The weak pointer keeps a subscription from prolonging the desktop's life; once the state is
    // gone, cancelling only clears the active flag.
    return EventSubscription([weak = std::weak_ptr(state_), subscriber] {
        subscriber->active = false;
        if (const auto state = weak.lock()) {
            const std::lock_guard lock(state->mutex);
            std::erase(state->trustSubscribers, subscriber);
        }
    });
}

}  // namespace quorvane
