#include "windows/OwnWindowWriteEchoes.h"

#include <algorithm>

namespace quorvane {

void OwnWindowWriteEchoes::expect(const WindowIdentifier& window, WindowObservationEventKind kind) {
    dropLapsed();
    expected_.push_back({window, kind, clock_->uptime() + lifetime});
}

void OwnWindowWriteEchoes::expectFocusLeaving(const WindowIdentifier& window) {
    dropLapsed();
    expected_.push_back(
        {window, WindowObservationEventKind::windowFocused, clock_->uptime() + lifetime, true});
}

bool OwnWindowWriteEchoes::takeEcho(std::int32_t processIdentifier,
                                    const std::optional<WindowIdentifier>& window,
                                    WindowObservationEventKind kind) {
    dropLapsed();
    const auto found = std::ranges::find_if(expected_, [&](const Expectation& expectation) {
        if (expectation.kind != kind) return false;
        return window ? !expectation.focusLeaving && expectation.window == *window
                      : expectation.window.processIdentifier == processIdentifier;
    });
    if (found == expected_.end()) return false;
    expected_.erase(found);
    return true;
}

void OwnWindowWriteEchoes::dropLapsed() {
    const UptimeInstant now = clock_->uptime();
    std::erase_if(expected_, [&](const Expectation& expectation) { return expectation.expiresAt <= now; });
}

}  // namespace quorvane
