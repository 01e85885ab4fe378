#pragma once

#include <cstdint>
#include <functional>

#include "platform/EventSubscription.h"
#include "platform/Expected.h"

namespace quorvane {

// A change of the displays as the platform announces it.
struct DisplayEvent {
    enum class Kind {
        // The arrangement of one display changed; `flags` bit 0 says a reconfiguration begins.
        reconfiguration,
        // The screens' parameters (work areas, docks) changed.
        screenParameters,
    };

    Kind kind = Kind::screenParameters;
    std::uint32_t displayID = 0;  // reconfiguration only
    std::uint32_t flags = 0;      // reconfiguration only

    friend bool operator==(const DisplayEvent&, const DisplayEvent&) = default;
};

class DisplayEventObserving {
public:
    using Handler = std::function<void(const DisplayEvent&)>;

    virtual ~DisplayEventObserving() = default;

    // Delivers display events to `handler` on the main executor, in the order they happened, until the
    // subscription ends; the platform's error code when it refuses.
    virtual Expected<EventSubscription, std::int32_t> observeDisplayEvents(Handler handler) = 0;
};

}  // namespace quorvane
