/*
 * Holds one scripted set of displays and splits it into the online list and the screens, while
 * display and sleep events travel through handler lists to jobs on the main executor.
 */
#include "platform/sim/SimDisplays.h"

namespace quorvane {
SimDisplays::SimDisplays(MainExecutor& main) : main_(main) {}

void SimDisplays::setDisplays(const std::vector<SimDisplay>& displays) {
    online_.clear();
    std::vector<PlatformScreen> screens;
    for (const auto& display : displays) {
        online_.push_back(display.online);
        if (!display.screen) continue;
        PlatformScreen screen = *display.screen;
        // A number the screen already has wins; without one, a display with ID 7 gives its screen
        // number 7.
        if (!screen.number) screen.number = display.online.displayID;
        screens.push_back(std::move(screen));
    }
    screens_.setScreens(std::move(screens));
}

void SimDisplays::postDisplayEvent(const DisplayEvent& event) {
    // The snapshot is captured when posting, before the job runs.
    main_.post([handlers = displayHandlers_.snapshot(), event] { handlers.call(event); });
}

void SimDisplays::postSleep(SystemSleepEvent event) {
    main_.post([handlers = sleepHandlers_.snapshot(), event] { handlers.call(event); });
}

Expected<std::vector<OnlineDisplay>, std::int32_t> SimDisplays::onlineDisplays() {
    // Counted before the error check, so refused listings count too.
    ++listings_;
    if (listingError_) return Unexpected{*listingError_};
    return online_;
}

Expected<EventSubscription, std::int32_t> SimDisplays::observeDisplayEvents(
    DisplayEventObserving::Handler handler) {
    if (observationError_) return Unexpected{*observationError_};
    return displayHandlers_.add(std::move(handler));
}

EventSubscription SimDisplays::observeSleep(SystemSleepObserving::Handler handler) {
    return sleepHandlers_.add(std::move(handler));
}

}  // namespace quorvane
