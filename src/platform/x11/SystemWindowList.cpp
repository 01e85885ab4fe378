/*
 * Turns one snapshot of the window manager's clients into list entries, dropping windows that are
 * not to be seen on the current desktop and making the frames relative to the primary display. The
 * loop keeps the snapshot's order, so the result's stacking order rests on it.
 */
#include "platform/x11/SystemWindowList.h"

#include <algorithm>

#include "platform/x11/X11DesktopState.h"

namespace quorvane {

SystemWindowList::SystemWindowList(std::shared_ptr<X11DesktopState> state) : state_(std::move(state)) {}

DesktopRead<std::vector<WindowListEntry>> SystemWindowList::onScreenWindows() {
    const X11ClientSnapshot snapshot =
        state_->clients(state_->deadlineFor(AccessibilityElement::systemWide()),
                        X11WindowFacts::outerFrame | X11WindowFacts::state | X11WindowFacts::type |
                            X11WindowFacts::desktop | X11WindowFacts::opacity | X11WindowFacts::mapState);
    // A failed read is returned as an error, so an empty list means that no window qualified.
    if (const auto failure = readFailure(snapshot.status)) return Unexpected{*failure};
    std::vector<WindowListEntry> entries;
    const X11Atoms& atoms = state_->connection().atoms();
    const Point primary = state_->primaryOrigin();
    for (const auto& client : snapshot.clients) {
        const X11WindowState& window = client.state;
        const auto frame = outerFrame(window);
        // The desktop's own window is viewable too, but it is the backdrop and so is left out by
        // its type.
        if (!frame || !window.viewable || isMinimized(window, atoms) ||
            !isOnCurrentDesktop(window, snapshot.root.currentDesktop) ||
            std::find(window.types.begin(), window.types.end(), atoms[X11Atom::netWmWindowTypeDesktop]) !=
                window.types.end()) {
            continue;
        }
        // A window without an opacity value counts as fully opaque, 1.0.
        entries.push_back({client.window, client.identity.pid.value_or(0),
                           layerOf(window, atoms, dockLayerValue),
                           Rect(frame->origin.x - primary.x, frame->origin.y - primary.y, frame->size.width,
                                frame->size.height),
                           window.opacity.value_or(1.0)});
    }
    return entries;
}

}  // namespace quorvane
