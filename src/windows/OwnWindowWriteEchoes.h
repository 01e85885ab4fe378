#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "async/Clocks.h"
#include "async/Duration.h"
#include "model/WindowIdentifier.h"
#include "windows/WindowObservationTypes.h"

namespace quorvane {

// The window events that the system's own writes are about to cause: the minimise and the restore it
// asks for and the focus it gives. Observation takes an event found here as the echo of its own write:
// what the event says is recorded, but it starts no rescan or rediscovery of its own. An expectation is
// used up by its echo or lapses `lifetime` after the write began, so that a later event of the user's is
// followed as usual. A button the user presses in a window tells the user's focus of it from the echo,
// whichever of the two is reported first. Main thread only.
class OwnWindowWriteEchoes {
public:
    static constexpr Duration lifetime = durationFromSeconds(2);

    explicit OwnWindowWriteEchoes(const ClockReading& clock) : clock_(&clock) {}

    // The write about to begin will make the window report `kind`.
    void expect(const WindowIdentifier& window, WindowObservationEventKind kind);
    // The minimise about to begin takes the focus from the window: its application may report that its
    // focus left its windows. A focus of the window itself answers no such expectation: a minimised window
    // takes the focus again only once someone restores it.
    void expectFocusLeaving(const WindowIdentifier& window);
    // Whether the event is the echo of an own write still expected; an echo uses its expectation up. An
    // event that names no window (an application whose focus left its windows) answers an expectation of
    // any window of its process. A window's focus also gives up the focus expected for other windows
    // before its own (or before it, when it is none of the system's).
    bool takeEcho(std::int32_t processIdentifier, const std::optional<WindowIdentifier>& window,
                  WindowObservationEventKind kind);
    // The user pressed a button in the window, which gives it the focus: a focus of it still expected
    // is no longer the system's own, and the window that has the focus by an echo is in the user's use
    // from now on. Returns whether the window had the focus by an echo (then forgotten).
    bool noteUserPress(const WindowIdentifier& window);
    // Expectations not yet used up or lapsed.
    std::size_t pendingCount() const { return expected_.size(); }

private:
    struct Expectation {
        WindowIdentifier window;
        WindowObservationEventKind kind;
        UptimeInstant expiresAt;
        bool focusLeaving = false;
    };
    void dropLapsed();

    const ClockReading* clock_;
    // Few at a time: the writes of one switch, each used up by its echo or lapsing soon.
    std::vector<Expectation> expected_;
    // The window whose focus event was last reported, and the same when it was taken for an echo.
    std::optional<WindowIdentifier> lastFocused_;
    std::optional<WindowIdentifier> focusedByEcho_;
};

}  // namespace quorvane
