#pragma once

#include <functional>
#include <utility>

namespace quorvane {

// Keeps a handler registered with a platform event source; dropping or cancelling it unregisters the
// handler. Once `cancel` has returned on the main thread the handler is not called again, not even for
// events already on their way.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

    EventSubscription(EventSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    EventSubscription& operator=(EventSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    ~EventSubscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }

    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace quorvane
