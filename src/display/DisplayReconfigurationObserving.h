#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane {

// A change of the display arrangement.
struct DisplayReconfigurationEvent {
    enum class Kind {
        // The platform's per-display reconfiguration notice, with its change flags (bit 0: a
        // reconfiguration begins).
        coreGraphics,
        // The screen parameters as a whole changed.
        appKit,
    };

    Kind kind = Kind::appKit;
    std::uint32_t displayID = 0;  // coreGraphics only
    std::uint32_t flags = 0;      // coreGraphics only

    static DisplayReconfigurationEvent coreGraphics(std::uint32_t display, std::uint32_t changeFlags) {
        return {Kind::coreGraphics, display, changeFlags};
    }
    static DisplayReconfigurationEvent appKit() { return {}; }

    friend bool operator==(const DisplayReconfigurationEvent&, const DisplayReconfigurationEvent&) = default;
};

// The platform refused to deliver reconfiguration events.
struct DisplayObservationError {
    std::int32_t code = 0;

    friend bool operator==(const DisplayObservationError&, const DisplayObservationError&) = default;
};

class DisplayReconfigurationObserving {
public:
    using Handler = std::function<void(const DisplayReconfigurationEvent&)>;

    virtual ~DisplayReconfigurationObserving() = default;

    // Delivers events to `handler`, always on the main thread; fails when the platform refuses.
    virtual std::optional<DisplayObservationError> startObserving(Handler handler) = 0;
    // No event reaches the handler after this returns.
    virtual void stopObserving() = 0;
};

}  // namespace quorvane
