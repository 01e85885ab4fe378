#pragma once

#include <memory>
#include <optional>

#include "display/DisplayReconfigurationObserving.h"
#include "display/DisplayTopologyReadingClient.h"
#include "platform/DisplayEventObserving.h"
#include "platform/OnlineDisplayListing.h"
#include "platform/ScreenListing.h"

namespace quorvane {

// Pairs the platform's screen list with its online displays into one reading. A display without a
// screen becomes a probe without frames, named "Non-drawable display"; a screen without a number, or
// one whose display is not online, marks the inventory inconsistent.
class SystemDisplayTopologyReader final : public DisplayTopologyReadingClient {
public:
    SystemDisplayTopologyReader(ScreenListing& screens, OnlineDisplayListing& displays)
        : screens_(screens), displays_(displays) {}

    DisplayTopologyReading readTopology() override;

private:
    ScreenListing& screens_;
    OnlineDisplayListing& displays_;
};

// The platform's display events as reconfiguration events: a display's reconfiguration notice with its
// flags, or a change of the screen parameters. Each observation has its own registration, so an event
// of an ended observation never reaches the next one's handler.
class SystemDisplayReconfigurationObserver final : public DisplayReconfigurationObserving {
public:
    explicit SystemDisplayReconfigurationObserver(DisplayEventObserving& events) : events_(events) {}
    ~SystemDisplayReconfigurationObserver() override { stopObserving(); }

    // While observing, a second call keeps the first handler.
    std::optional<DisplayObservationError> startObserving(Handler handler) override;
    void stopObserving() override;

private:
    struct Registration {
        Handler handler;
        EventSubscription subscription;
    };

    DisplayEventObserving& events_;
    std::shared_ptr<Registration> registration_;
};

}  // namespace quorvane
