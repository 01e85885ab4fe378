/*
 * Turns pointer and keyboard events on a miniature into calls on the supplied actions, and keeps
 * the drag state that the scene is laid out from. During a drag the board is asked first; if it
 * declines, the active project starts or continues a layout drag in global coordinates. A drop
 * fills settlingFrames and spawns the completion, which empties them again when the move finishes.
 * Until then new gesture changes are ignored. A cancelled gesture stays ignored until
 * gestureInactive is called.
 */
#include "ui/models/SpatialPreviewInteraction.h"

#include "async/TaskHandle.h"
#include "ui/models/SpatialPreviewGeometry.h"

namespace quorvane {

std::optional<WindowDisplayDestinationMenu> WindowDisplayDestinationMenu::make(
    const std::optional<DisplayTopologySnapshot>& snapshot, const std::optional<Rect>& windowFrame,
    bool enabled) {
    if (!snapshot) return std::nullopt;
    const auto drawable = snapshot->signature.drawableDisplays();
    if (drawable.size() < 2) return std::nullopt;
    // Worked out from the snapshot, the same source as the items, so the current display is
    // compared by the IDs those items carry.
    const auto current = snapshot->signature.displayIDForFrame(windowFrame);
    WindowDisplayDestinationMenu menu;
    menu.enabled = enabled;
    for (const auto& display : drawable) {
        const bool resolved = display.identity.identityID().has_value();
        menu.items.push_back(
            {display.probe.runtimeID, display.probe.name, resolved && current != display.probe.runtimeID});
    }
    return menu;
}

SpatialPreviewInteraction::SpatialPreviewInteraction(Executor& main) : main_(main) {}

SpatialPreviewInteraction::~SpatialPreviewInteraction() = default;

void SpatialPreviewInteraction::setDisplayMenu(std::optional<DisplayTopologySnapshot> snapshot,
                                               bool canMoveToDisplay) {
    displaySnapshot_ = std::move(snapshot);
    canMoveToDisplay_ = canMoveToDisplay;
}

SpatialPreviewScene SpatialPreviewInteraction::scene(bool reduceMotion) const {
    // Nothing is cached: each call lays out from the present inputs, drag state and canvas size,
    // so the published frames below match what is drawn for that state.
    return layoutSpatialPreview(inputs_, state_, canvasFrame_.size, reduceMotion);
}

namespace {

// Canvas and board differ only by an offset, so the size is kept: a tile at (10, 20) in a canvas
// at (300, 100) is published at (310, 120).
Rect inBoard(const Rect& canvasRect, const Rect& canvasFrame) {
    return Rect(canvasRect.origin.x + canvasFrame.minX(), canvasRect.origin.y + canvasFrame.minY(),
                canvasRect.size.width, canvasRect.size.height);
}

}  // namespace

std::unordered_map<BoardMonitorTarget, Rect> SpatialPreviewInteraction::monitorFrames() const {
    std::unordered_map<BoardMonitorTarget, Rect> frames;
    if (!inputs_.projectID) return frames;
    // The reduceMotion argument only affects whether tiles animate, so passing true here leaves
    // the rectangles unchanged.
    for (const auto& shape : scene(true).displays) {
        frames[{*inputs_.projectID, shape.displayID}] = inBoard(shape.rect, canvasFrame_);
    }
    return frames;
}

std::unordered_map<WindowIdentifier, Rect> SpatialPreviewInteraction::snapFrames() const {
    std::unordered_map<WindowIdentifier, Rect> frames;
    // A tile being dragged is published where the pointer has taken it, not at its resting place.
    for (const auto& tile : scene(true).tiles) frames[tile.window] = inBoard(tile.rect, canvasFrame_);
    return frames;
}

void SpatialPreviewInteraction::changed() {
    if (onChange_) onChange_();
}

std::optional<Point> SpatialPreviewInteraction::globalPoint(Point canvasPoint) const {
    // Builds the same canvas as layoutSpatialPreview does, so a pointer position maps back through
    // the transform the tiles were drawn with.
    const SpatialPreviewCanvas canvas{previewDisplayUnion(previewDrawableDisplays(inputs_.displays)),
                                      canvasFrame_.size};
    return canvas.globalPoint(canvasPoint);
}

Point SpatialPreviewInteraction::boardPoint(Point canvasPoint) const {
    return {canvasFrame_.minX() + canvasPoint.x, canvasFrame_.minY() + canvasPoint.y};
}

void SpatialPreviewInteraction::click(const WindowDescriptor& window) {
    if (!inputs_.enabled || (inputs_.active && window.isMinimized)) return;
    if (actions_.focus) actions_.focus(window.id);
}

void SpatialPreviewInteraction::hover(const WindowIdentifier& window, bool entered) {
    if (!actions_.setHighlightedWindow) return;
    if (entered && inputs_.hoverable) {
        actions_.setHighlightedWindow(window);
    } else if (inputs_.highlightedWindow == window) {
        actions_.setHighlightedWindow(std::nullopt);
    }
}

std::optional<WindowDisplayDestinationMenu> SpatialPreviewInteraction::displayMenu(
    const WindowDescriptor& window) const {
    if (!inputs_.enabled) return std::nullopt;
    return WindowDisplayDestinationMenu::make(displaySnapshot_, window.frame, canMoveToDisplay_);
}

void SpatialPreviewInteraction::chooseDisplay(const WindowDescriptor& window, std::uint32_t displayID) {
    // The menu is rebuilt at the moment of choice, so an item from a menu opened earlier is
    // checked against the current snapshot and permissions. A menu exists only with a snapshot,
    // which is why displaySnapshot_ can be dereferenced below.
    const auto menu = displayMenu(window);
    if (!menu || !menu->enabled || !actions_.moveToDisplay) return;
    for (const auto& item : menu->items) {
        if (item.displayID == displayID && item.enabled)
            return actions_.moveToDisplay(window, displayID, *displaySnapshot_);
    }
}

void SpatialPreviewInteraction::gestureChanged(const WindowDescriptor& window, Point start, Point current) {
    // An earlier drop is still completing, or this gesture was cancelled.
    if (!state_.settlingFrames.empty() || state_.dragCancelled || !inputs_.enabled) return;
    // Asked before the check for the active project, so windows of inactive projects can still be
    // dragged to another project.
    if (actions_.moveBetweenProjects && actions_.moveBetweenProjects(window.id, boardPoint(current), false)) {
        // Without a drag point the tile returns to its resting frame and the slot highlight goes.
        // The drag itself is kept, so it resumes from its original start if the board lets go.
        state_.dragPoint.reset();
        return changed();
    }
    if (!inputs_.active || window.isMinimized) return;
    const auto globalStart = globalPoint(start);
    const auto globalCurrent = globalPoint(current);
    if (!globalStart || !globalCurrent) return;
    // Begun once per gesture; later changes reuse the drag and only move its point.
    if (!state_.drag && actions_.beginDrag) state_.drag = actions_.beginDrag(window.id, *globalStart);
    if (!state_.drag) return;
    if (actions_.dragIsCurrent && actions_.dragIsCurrent(*state_.drag)) {
        state_.dragPoint = globalCurrent;
        changed();
    } else {
        // The drag is no longer current, so the rest of this gesture is ignored instead of
        // beginning a new drag on the next move.
        clearDrag(true);
    }
}

void SpatialPreviewInteraction::gestureEnded(const WindowDescriptor& window, Point, Point end) {
    const bool boardTookIt = [&] {
        // A disabled or cancelled gesture counts as taken, which skips the layout drop but still
        // reaches the cleanup at the end.
        if (!inputs_.enabled || state_.dragCancelled) return true;
        return actions_.moveBetweenProjects && actions_.moveBetweenProjects(window.id, boardPoint(end), true);
    }();
    const auto p = globalPoint(end);
    if (!boardTookIt && inputs_.active && state_.drag && p && actions_.dragIsCurrent &&
        actions_.dragIsCurrent(*state_.drag)) {
        const WindowLayoutDrag& drag = *state_.drag;
        // A drop on another display has priority over a slot in the layout, and it brings its own
        // settling frames.
        if (auto cross = actions_.crossDisplayDrop ? actions_.crossDisplayDrop(drag, *p) : std::nullopt) {
            state_.settlingFrames = std::move(cross->frames);
            startCompletion(drag, *p);
        } else if (const auto initial = drag.initialFrames.find(drag.source.windowID);
                   initial != drag.initialFrames.end()) {
            const Rect& from = initial->second;
            // Moves the initial frame by the pointer's travel. With origin (100, 50), start (150,
            // 80) and drop (450, 280) the origin becomes (400, 250).
            const Rect current(from.origin.x + p->x - drag.startPoint.x,
                               from.origin.y + p->y - drag.startPoint.y, from.size.width, from.size.height);
            if (const auto target = drag.targetPlacement(*p, current)) {
                // Both windows show at their exchanged places at once, until the swap completes.
                std::unordered_map<WindowIdentifier, Rect> frames;
                for (const auto& displayPlan : drag.plan(target, false).displays) {
                    for (const auto& placement : displayPlan.placements)
                        frames[placement.windowID] = placement.frame;
                }
                state_.settlingFrames = std::move(frames);
                // The drag is passed by value, so the completion keeps its own copy when clearDrag
                // resets state_.drag below.
                startCompletion(drag, *p);
            }
        }
    }
    // Runs on every path, also after the board took the drop. It leaves settlingFrames alone, so
    // the tiles hold their new places while the move runs.
    clearDrag(false);
}

void SpatialPreviewInteraction::startCompletion(WindowLayoutDrag drag, Point point) {
    if (!actions_.completeDrag) {
        // With nothing to run, nothing would ever empty these frames, and gestureChanged would
        // refuse all later drags.
        state_.settlingFrames.clear();
        return;
    }
    spawn(main_, complete(actions_.completeDrag, std::move(drag), point, this, alive_));
}

// Static, with everything it needs passed in, because the interaction may be destroyed while the
// move is awaited. The function is held by value, so replacing the actions meanwhile does not
// affect it.
Task<void> SpatialPreviewInteraction::complete(
    std::function<Task<void>(WindowLayoutDrag, Point)> completeDrag, WindowLayoutDrag drag, Point point,
    SpatialPreviewInteraction* self, std::weak_ptr<Alive> alive) {
    co_await completeDrag(std::move(drag), point);
    // The token expires with the interaction; self must not be touched before this check.
    if (alive.expired()) co_return;
    self->state_.settlingFrames.clear();
    self->changed();
}

// Also tells the board to drop its project drag and reports a change, even when no layout drag was
// running. It can set dragCancelled but never resets it.
void SpatialPreviewInteraction::clearDrag(bool cancelled) {
    state_.drag.reset();
    state_.dragPoint.reset();
    if (cancelled) state_.dragCancelled = true;
    if (actions_.cancelProjectDrag) actions_.cancelProjectDrag();
    changed();
}

void SpatialPreviewInteraction::gestureInactive() {
    // Reset before clearDrag so that the change callback already sees a state ready for the next
    // gesture.
    state_.dragCancelled = false;
    clearDrag(false);
}

void SpatialPreviewInteraction::escape() {
    // The pointer may still be down, so the cancelled mark makes the remaining moves and the final
    // drop of this gesture do nothing.
    clearDrag(true);
}

void SpatialPreviewInteraction::disappeared() {
    clearDrag(false);
}

std::string SpatialPreviewInteraction::tileTooltip(const WindowDescriptor& window) {
    return window.applicationName + ": " + window.displayTitle() +
           (window.isMinimized ? " (minimized)" : "") +
           ". Click to focus. Drag onto a display to move this window there, to another project to reassign "
           "it, "
           "or onto a slot in the active project to swap and snap. Hover its list row to locate an "
           "overlapping "
           "window.";
}

std::string SpatialPreviewInteraction::tileAccessibilityLabel(const WindowDescriptor& window) const {
    return "Focus " + window.applicationName + ": " + window.displayTitle() + ", on " +
           windowDisplayText(window, inputs_.displays);
}

}  // namespace quorvane
