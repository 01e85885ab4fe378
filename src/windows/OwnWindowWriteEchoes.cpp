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
    const bool echo = found != expected_.end();
    const std::size_t answered =
        echo ? static_cast<std::size_t>(found - expected_.begin()) : expected_.size();
    if (echo) expected_.erase(found);
    if (kind == WindowObservationEventKind::windowFocused && window) {
        // The focus is on this window now: a focus of another window asked for before will not come, and
        // must not take the user's later focus of that window for the system's own. After an echo, that is
        // any asked for before it (one already focused when asked, or one the window manager passed over);
        // after another's focus, only one of the window the focus left (already focused when asked): the
        // window manager may not have come to the others yet.
        const std::optional<WindowIdentifier> left = lastFocused_;
        std::size_t index = 0;
        std::erase_if(expected_, [&](const Expectation& expectation) {
            const bool earlier = index++ < answered;
            const bool given = echo || !left || expectation.window == *left;
            return earlier && given && expectation.kind == WindowObservationEventKind::windowFocused &&
                   !expectation.focusLeaving && expectation.window != *window;
        });
        focusedByEcho_ = echo ? window : std::nullopt;
        lastFocused_ = window;
    }
    return echo;
}

bool OwnWindowWriteEchoes::noteUserPress(const WindowIdentifier& window) {
    dropLapsed();
    std::erase_if(expected_, [&](const Expectation& expectation) {
        return expectation.kind == WindowObservationEventKind::windowFocused && !expectation.focusLeaving &&
               expectation.window == window;
    });
    if (focusedByEcho_ != window) return false;
    focusedByEcho_.reset();
    return true;
}

void OwnWindowWriteEchoes::dropLapsed() {
    const UptimeInstant now = clock_->uptime();
    std::erase_if(expected_, [&](const Expectation& expectation) { return expectation.expiresAt <= now; });
}

}  // namespace quorvane
