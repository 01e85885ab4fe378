/*
 * Announces changes of the external drag's window and pointer, storing the new value before it
 * emits so that observers read it, and answers lookups in a window list by point or by window
 * number.
 */
#include "ui/models/BoardExternalDrag.h"

#include "model/WindowDescriptor.h"

namespace quorvane {

void BoardExternalDrag::setWindowID(std::optional<WindowIdentifier> window) {
    if (window == windowID_) return;
    windowID_ = std::move(window);
    changed_.emit();
}

void BoardExternalDrag::setScreenPoint(Point point) {
    if (point == screenPoint_) return;
    screenPoint_ = point;
    changed_.emit();
}

std::optional<std::int32_t> windowOwnerProcessIdentifier(const std::vector<WindowListEntry>& windows,
                                                         Point point, int dockLayer) {
    // The first match wins, so the list must run from front to back.
    for (const WindowListEntry& entry : windows) {
        if (entry.layer < 0 || entry.layer >= dockLayer || entry.alpha <= 0 || entry.bounds.isEmpty())
            continue;
        if (!entry.bounds.contains(point)) continue;
        // The search ends here instead of going on, since a window further back isn't the one
        // under the pointer.
        if (entry.processIdentifier <= 0) return std::nullopt;
        return entry.processIdentifier;
    }
    return std::nullopt;
}

std::optional<Rect> listedWindowFrame(const std::vector<WindowListEntry>& windows,
                                      const WindowDescriptor& window) {
    const auto& identity = window.windowServerIdentity;
    if (!identity) return window.frame;
    for (const WindowListEntry& entry : windows)
        if (entry.number == identity->windowNumber) return entry.bounds;
    return std::nullopt;
}

}  // namespace quorvane
