#include "platform/sim/SimDisplays.h"

#include <algorithm>

namespace quorvane {
namespace {

template <class List, class Item>
EventSubscription subscriptionFor(List& list, const std::shared_ptr<Item>& subscriber) {
    list.push_back(subscriber);
    return EventSubscription([&list, weak = std::weak_ptr<Item>(subscriber)] {
        const auto strong = weak.lock();
        if (!strong) return;
        strong->active = false;
        std::erase(list, strong);
    });
}

}  // namespace

SimDisplays::SimDisplays(MainExecutor& main) : main_(main) {}

void SimDisplays::setDisplays(const std::vector<SimDisplay>& displays) {
    online_.clear();
    std::vector<PlatformScreen> screens;
    for (const auto& display : displays) {
        online_.push_back(display.online);
        if (!display.screen) continue;
        PlatformScreen screen = *display.screen;
        if (!screen.number) screen.number = display.online.displayID;
        screens.push_back(std::move(screen));
    }
    screens_.setScreens(std::move(screens));
}

void SimDisplays::postDisplayEvent(const DisplayEvent& event) {
    for (const auto& subscriber : displaySubscribers_) {
        main_.post([subscriber, event] {
            if (subscriber->active) subscriber->handler(event);
        });
    }
}

void SimDisplays::postSleep(SystemSleepEvent event) {
    for (const auto& subscriber : sleepSubscribers_) {
        main_.post([subscriber, event] {
            if (subscriber->active) subscriber->handler(event);
        });
    }
}

std::size_t SimDisplays::displayObserverCount() const {
    return displaySubscribers_.size();
}

Expected<std::vector<OnlineDisplay>, std::int32_t> SimDisplays::onlineDisplays() {
    ++listings_;
    if (listingError_) return Unexpected{*listingError_};
    return online_;
}

Expected<EventSubscription, std::int32_t> SimDisplays::observeDisplayEvents(DisplayEventObserving::Handler handler) {
    if (observationError_) return Unexpected{*observationError_};
    return subscriptionFor(displaySubscribers_,
                           std::make_shared<DisplaySubscriber>(DisplaySubscriber{std::move(handler)}));
}

EventSubscription SimDisplays::observeSleep(SystemSleepObserving::Handler handler) {
    return subscriptionFor(sleepSubscribers_,
                           std::make_shared<SleepSubscriber>(SleepSubscriber{std::move(handler)}));
}

}  // namespace quorvane
