#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "async/Executor.h"
#include "platform/EventSubscription.h"

namespace quorvane {

// The subscribers of a platform's change events, each told as a job on the main executor. A handler whose
// subscription was cancelled before its job runs is not called. Thread safe.
class ChangeSubscribers {
public:
    EventSubscription subscribe(std::function<void()> handler);
    void announce(Executor& executor);

private:
    struct Subscriber {
        std::function<void()> handler;
        bool active = true;
    };
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvane
