#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/EventSubscription.h"

namespace quorvane {

// The handlers of one event source, each registered until its subscription ends. Main thread only; a
// handler whose subscription ended is never called again, also from a call already under way. Copies
// share one list, so a job posted for later can hold one.
template <class... Args>
class HandlerList {
public:
    using Handler = std::function<void(Args...)>;

    EventSubscription add(Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{std::move(handler)});
        state_->push_back(entry);
        return EventSubscription(
            [weakState = std::weak_ptr<State>(state_), weak = std::weak_ptr<Entry>(entry)] {
                const auto strong = weak.lock();
                if (!strong) return;
                strong->active = false;
                if (const auto state = weakState.lock()) std::erase(*state, strong);
            });
    }

    // Calls every handler registered now, in registration order.
    void call(const Args&... args) const {
        const State entries = *state_;
        for (const auto& entry : entries) {
            if (entry->active) entry->handler(args...);
        }
    }

    // The handlers registered now, apart from later registrations: for an event that has happened and
    // is delivered later.
    HandlerList snapshot() const {
        HandlerList copy;
        *copy.state_ = *state_;
        return copy;
    }

    std::size_t size() const { return state_->size(); }

private:
    struct Entry {
        Handler handler;
        bool active = true;
    };
    using State = std::vector<std::shared_ptr<Entry>>;

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvane
