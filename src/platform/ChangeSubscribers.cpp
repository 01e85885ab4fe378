/*
 * Keeps handlers in a mutex-guarded list and posts one job per handler for each announcement. Jobs
 * share ownership of the state and subscriber, so they can outlive this object; a subscription
 * holds the state only weakly.
 */
#include "platform/ChangeSubscribers.h"

namespace quorvane {

EventSubscription ChangeSubscribers::subscribe(std::function<void()> handler) {
    auto subscriber = std::make_shared<Subscriber>(Subscriber{std::move(handler)});
    {
        const std::lock_guard lock(state_->mutex);
        state_->subscribers.push_back(subscriber);
    }
    return EventSubscription([weak = std::weak_ptr(state_), subscriber] {
        if (const auto state = weak.lock()) {
            const std::lock_guard lock(state->mutex);
            subscriber->active = false;
            std::erase(state->subscribers, subscriber);
        }
    });
}

void ChangeSubscribers::announce(Executor& executor) {
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    {
        const std::lock_guard lock(state_->mutex);
        subscribers = state_->subscribers;
    }
    for (auto& subscriber : subscribers) {
        executor.post([state = state_, subscriber] {
            {
                const std::lock_guard lock(state->mutex);
                if (!subscriber->active) return;
            }
            // Called with the mutex released, so a handler may subscribe or cancel here without
            // deadlocking on it.
            subscriber->handler();
        });
    }
}

}  // namespace quorvane
