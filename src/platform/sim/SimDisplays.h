#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "async/Executor.h"
#include "platform/DisplayEventObserving.h"
#include "platform/HandlerList.h"
#include "platform/OnlineDisplayListing.h"
#include "platform/ScreenListing.h"
#include "platform/SystemSleepObserving.h"
#include "platform/sim/SimScreenListing.h"

namespace quorvane {

// A simulated display: online, and with a screen unless it only mirrors another one.
struct SimDisplay {
    OnlineDisplay online;
    std::optional<PlatformScreen> screen;
};

// Displays, their events and system sleep under a test's control. Events and notices reach their
// handlers as jobs on the main executor; a subscription ended before its job runs gets nothing.
class SimDisplays final : public OnlineDisplayListing,
                          public DisplayEventObserving,
                          public SystemSleepObserving {
public:
    explicit SimDisplays(MainExecutor& main);

    SimScreenListing& screenListing() { return screens_; }

    // Both lists at once: the online displays in this order, the screens of those that have one
    // (the first of them primary). The screen numbers are the displays' IDs unless a screen names
    // another.
    void setDisplays(const std::vector<SimDisplay>& displays);
    void setOnlineDisplays(std::vector<OnlineDisplay> displays) { online_ = std::move(displays); }
    // Listing fails with this code until cleared.
    void setListingError(std::optional<std::int32_t> code) { listingError_ = code; }
    // Observing display events is refused with this code until cleared.
    void setObservationError(std::optional<std::int32_t> code) { observationError_ = code; }

    void postDisplayEvent(const DisplayEvent& event);
    void postReconfiguration(std::uint32_t displayID, std::uint32_t flags) {
        postDisplayEvent({DisplayEvent::Kind::reconfiguration, displayID, flags});
    }
    void postScreenParametersChanged() { postDisplayEvent({}); }
    void postSleep(SystemSleepEvent event);

    // How often the online displays were listed.
    int listingCount() const { return listings_; }
    std::size_t displayObserverCount() const { return displayHandlers_.size(); }

    Expected<std::vector<OnlineDisplay>, std::int32_t> onlineDisplays() override;
    Expected<EventSubscription, std::int32_t> observeDisplayEvents(
        DisplayEventObserving::Handler handler) override;
    EventSubscription observeSleep(SystemSleepObserving::Handler handler) override;

private:
    MainExecutor& main_;
    SimScreenListing screens_;
    std::vector<OnlineDisplay> online_;
    std::optional<std::int32_t> listingError_;
    std::optional<std::int32_t> observationError_;
    int listings_ = 0;
    HandlerList<const DisplayEvent&> displayHandlers_;
    HandlerList<SystemSleepEvent> sleepHandlers_;
};

}  // namespace quorvane
