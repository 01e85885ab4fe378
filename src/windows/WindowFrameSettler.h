#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/Duration.h"
#include "async/Task.h"
#include "async/TimerScheduling.h"
#include "model/WindowDescriptor.h"
#include "platform/AccessibilityClient.h"

namespace quorvane {

// Waits until the window manager has finished with windows. A restore, a minimise or a frame write returns
// once the window manager has taken the request, not once it is done: openbox, as installed, slides a
// restored window's frame up from the bottom of the screen for about 180 ms. A layout planned from a frame
// caught on the way puts the window in the wrong tile, or in none.
//
// A frame has settled when a reading equals the one before it, one interval later; a window manager that
// does not animate costs one interval. The limit is a deadline on the clock, counted from the start of the
// wait: reads of a slow or busy X server take their time out of it, and no read but the first starts
// after it (one that started before it ends). The first is taken however late its timer fires, so every
// awaited window is read at least once. Main thread; the pool, the client, the timers and the clock must
// outlive every wait.
class WindowFrameSettler {
public:
    static constexpr Duration kDefaultInterval = std::chrono::milliseconds(25);
    static constexpr Duration kDefaultLimit = std::chrono::seconds(1);

    WindowFrameSettler(BackgroundPool& pool, AccessibilityClient& accessibility, TimerScheduling& timers,
                       const ClockReading& clock, Duration interval = kDefaultInterval,
                       Duration limit = kDefaultLimit)
        : pool_(pool),
          accessibility_(accessibility),
          timers_(timers),
          clock_(clock),
          interval_(interval),
          limit_(limit) {}

    // `windows` with the frames they hold once they stopped moving: the frame of each window `awaited`
    // selects is read again one interval after the reading it carries, until every reading equals the one
    // before or the limit has passed (then the last reading stands). The other windows, and a window whose
    // read fails, keep the frames they had. Cancelling the calling task ends the wait with what was read so
    // far.
    Task<std::vector<WindowDescriptor>> settled(std::vector<WindowDescriptor> windows,
                                                std::function<bool(const WindowDescriptor&)> awaited);

    // Asks the window manager to end the maximised state of each of `windows` that is maximised, one after
    // another on the pool, and returns once it has done so or refused. A window manager puts such a window
    // back where it was before it was maximised (a window the user maximised in its tile: that tile), so a
    // wait with `settled` afterwards finds the frame the window keeps.
    Task<void> endMaximizedStates(std::vector<WindowDescriptor> windows);

private:
    BackgroundPool& pool_;
    AccessibilityClient& accessibility_;
    TimerScheduling& timers_;
    const ClockReading& clock_;
    Duration interval_;
    Duration limit_;
};

}  // namespace quorvane
