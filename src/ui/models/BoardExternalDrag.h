#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "async/Signal.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "platform/WindowListReading.h"

namespace quorvane {

struct WindowDescriptor;

// The link between the presenter and the board for a window of another application dragged onto a
// placement-only board: which window, where the pointer is, and the board's drop. Main thread.
class BoardExternalDrag {
public:
    // Set only while a placement-only board is shown for the window.
    const std::optional<WindowIdentifier>& windowID() const { return windowID_; }
    // The pointer in global top-left space, kept current while it is over the board.
    Point screenPoint() const { return screenPoint_; }

    // Each tells the observers only when the value changes.
    void setWindowID(std::optional<WindowIdentifier> window);
    void setScreenPoint(Point point);

    // Installed by the board while it is shown, removed by the presenter when its panel closes.
    std::function<void(const WindowIdentifier&, Point)> drop;

    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    std::optional<WindowIdentifier> windowID_;
    Point screenPoint_{};
    Signal<> changed_;
};

// The process of the frontmost ordinary window under `point` (global top-left space): entries below
// layer 0 or at or above `dockLayer`, fully transparent ones and those without bounds are passed over.
// None when no window qualifies or its process is unknown.
std::optional<std::int32_t> windowOwnerProcessIdentifier(const std::vector<WindowListEntry>& windows,
                                                         Point point, int dockLayer);

// The frame of `window` in the window server's list `windows`: the bounds of the entry its window-server
// identity numbers, none when the list has no such entry (the window is not on screen). Without a
// window-server identity the list cannot name the window: the descriptor's own frame.
std::optional<Rect> listedWindowFrame(const std::vector<WindowListEntry>& windows,
                                      const WindowDescriptor& window);

}  // namespace quorvane
