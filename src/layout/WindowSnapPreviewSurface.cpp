/*
 * Draws a snap preview as a set of reusable ghost panels, one for each distinct frame, and places
 * them in the window order around the dragged window. `show` finds that window in a window list
 * read once, picks the highlighted frame, then updates each ghost. The list and the match are kept
 * until `hide` or a change of source, so repeated calls during a drag only touch panels whose
 * state changed.
 */
#include "layout/WindowSnapPreviewSurface.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

// Looks among the slots in `frames`, not among the drawn `visibleFrames`; where slots overlap, the
// first one wins. A pointer outside the preview's display selects nothing.
std::optional<Rect> frameUnderPointer(const WindowSnapPreview& preview, Point pointer) {
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return std::nullopt;
    if (!DisplayPlacementGeometry::isValidFrame(preview.displayFrame) ||
        !preview.displayFrame.contains(pointer))
        return std::nullopt;
    for (const Rect& frame : preview.frames) {
        if (DisplayPlacementGeometry::isValidFrame(frame) && frame.contains(pointer)) return frame;
    }
    return std::nullopt;
}

// Translates a slot into the frame drawn for it: a candidate equal to `frames[1]` gives
// `visibleFrames[1]`, or itself when there are no separate visible frames. A candidate that
// matches no slot exactly, or has no drawn counterpart, gives no highlight.
std::optional<Rect> highlightedFrameOf(const WindowSnapPreview& preview,
                                       const std::optional<Rect>& candidate) {
    if (!candidate) return std::nullopt;
    const auto found = std::find(preview.frames.begin(), preview.frames.end(), *candidate);
    if (found == preview.frames.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(found - preview.frames.begin());
    const std::vector<Rect>& drawn = preview.visibleFrames ? *preview.visibleFrames : preview.frames;
    if (index >= drawn.size()) return std::nullopt;
    return drawn[index];
}

// Equal frames share one ghost, so panels are not stacked on the same spot. First-seen order is
// kept, which ties each position to a ghost.
std::vector<Rect> distinctFrames(const WindowSnapPreview& preview) {
    std::vector<Rect> distinct;
    for (const Rect& frame : preview.visibleFrames ? *preview.visibleFrames : preview.frames) {
        if (std::find(distinct.begin(), distinct.end(), frame) == distinct.end()) distinct.push_back(frame);
    }
    return distinct;
}

}  // namespace

// Keeps visible windows from layer 0 up to, but not including, the Dock's layer, in the order they
// were read. A failed read gives an empty list, for which `show` finds no source and draws
// nothing.
std::vector<WindowListEntry> readWindowServerWindows(WindowListReading& windowList) {
    DesktopRead<std::vector<WindowListEntry>> read = windowList.onScreenWindows();
    if (!read) return {};
    const int dockLayer = windowList.dockLayer();
    std::vector<WindowListEntry> eligible;
    for (const WindowListEntry& entry : *read) {
        if (entry.layer >= 0 && entry.layer < dockLayer && entry.alpha > 0) eligible.push_back(entry);
    }
    return eligible;
}

WindowSnapPreviewSurface::WindowSnapPreviewSurface(std::function<std::vector<WindowListEntry>()> readWindows,
                                                   WindowSnapGhostPanelMaking makePanel)
    : readWindows_(std::move(readWindows)), makePanel_(std::move(makePanel)) {}

void WindowSnapPreviewSurface::show(const WindowSnapPreview& preview, Point pointer) {
    // Another dragged window makes the cached list and match useless, so everything is dropped
    // before the new source is stored.
    if (preview.sourceID != sourceID_) {
        hide();
        sourceID_ = preview.sourceID;
    }
    if (!source_) {
        windows_ = readWindows_();
        source_ = matchSourceWindow(preview, windows_, pointer);
        if (!source_) {
            // Nothing is shown while the dragged window cannot be found; the next show reads again.
            hide();
            return;
        }
    }
    // A preview that names its frame, or that picks by nearest centre, decides the highlight
    // itself, even if that means none. The pointer is consulted only in the remaining case.
    const std::optional<Rect> candidate =
        preview.selectedPreviewFrame || preview.targetRegionsPreferNearestCenter
            ? preview.selectedPreviewFrame
            : frameUnderPointer(preview, pointer);
    const std::optional<Rect> highlighted = highlightedFrameOf(preview, candidate);
    const std::vector<Rect> frames = distinctFrames(preview);
    while (ghosts_.size() < frames.size()) ghosts_.emplace_back();
    // The pool never shrinks here; ghosts beyond the current frames are hidden and reused when a
    // later preview has more.
    for (std::size_t index = 0; index < ghosts_.size(); ++index) {
        if (index < frames.size()) {
            showGhost(ghosts_[index], highlighted == frames[index],
                      ghostOrder(*source_, windows_, frames[index]), frames[index]);
        } else {
            hideGhost(ghosts_[index]);
        }
    }
    if (highlighted && highlightedFrame_ != highlighted) {
        // The newly highlighted ghost goes in front of the other ghosts ordered against the same window.
        const auto found = std::find(frames.begin(), frames.end(), *highlighted);
        Ghost& ghost = ghosts_[static_cast<std::size_t>(found - frames.begin())];
        // Needed because `showGhost` does not order a panel again when only its highlight changed.
        // A ghost hidden for an invalid frame has no order and is skipped.
        if (ghost.panel && ghost.order) ghost.panel->order(*ghost.order);
    }
    highlightedFrame_ = highlighted;
}

void WindowSnapPreviewSurface::hide() {
    sourceID_.reset();
    source_.reset();
    highlightedFrame_.reset();
    windows_.clear();
    for (Ghost& ghost : ghosts_) hideGhost(ghost);
}

// Position is not compared with `sourceFrame`, since the window is moving; process, size and the
// pointer decide. For a source of 800 by 600, an entry of 801 by 598.5 fits and one of 803 by 600
// does not.
std::optional<WindowListEntry> WindowSnapPreviewSurface::matchSourceWindow(
    const WindowSnapPreview& preview, const std::vector<WindowListEntry>& windows, Point pointer) {
    if (!preview.sourceID || !preview.sourceFrame) return std::nullopt;
    const Size size = preview.sourceFrame->size;
    for (const WindowListEntry& entry : windows) {
        if (entry.processIdentifier == preview.sourceID->processIdentifier &&
            entry.bounds.contains(pointer) && std::abs(entry.bounds.size.width - size.width) <= 2 &&
            std::abs(entry.bounds.size.height - size.height) <= 2)
            return entry;
    }
    return std::nullopt;
}

// Looks for a window on a higher layer than the source that covers at least half of the target,
// and otherwise orders against the source itself. For a 100 by 100 target, an overlap of 50 by 100
// doubles to 10000 and counts, while 49 by 100 gives 9800 and does not.
WindowSnapGhostOrder WindowSnapPreviewSurface::ghostOrder(const WindowListEntry& source,
                                                          const std::vector<WindowListEntry>& windows,
                                                          const Rect& target) {
    const double area = target.size.width * target.size.height;
    const WindowListEntry* chosen = nullptr;
    for (const WindowListEntry& entry : windows) {
        if (entry.number == source.number || entry.layer <= source.layer) continue;
        const Rect overlap = entry.bounds.intersection(target);
        if (overlap.isNull() || 2 * overlap.size.width * overlap.size.height < area) continue;
        // The highest layer wins; on a tie the frontmost, met first.
        if (chosen == nullptr || entry.layer > chosen->layer) chosen = &entry;
    }
    if (chosen == nullptr) return {source.layer, source.number, false};
    return {chosen->layer, chosen->number, true};
}

void WindowSnapPreviewSurface::showGhost(Ghost& ghost, bool highlighted, const WindowSnapGhostOrder& order,
                                         const Rect& frame) {
    if (!DisplayPlacementGeometry::isValidFrame(frame)) {
        hideGhost(ghost);
        return;
    }
    // Panels are made on first use and kept in the ghost after hiding.
    if (!ghost.panel) ghost.panel = makePanel_();
    if (ghost.panel->isHighlighted() != highlighted) ghost.panel->setHighlighted(highlighted);
    // Skips moving and ordering when neither changed, which is the usual case while the pointer
    // stays within one slot.
    if (ghost.destination == frame && ghost.order == order) return;
    ghost.destination = frame;
    ghost.order = order;
    ghost.panel->setFrame(frame);
    ghost.panel->order(order);
}

// `destination` doubles as the shown mark, so a hidden ghost is not ordered out twice. Clearing it
// also makes the next `showGhost` set frame and order again, even for the same place.
void WindowSnapPreviewSurface::hideGhost(Ghost& ghost) {
    if (!ghost.destination) return;
    ghost.destination.reset();
    ghost.order.reset();
    if (ghost.panel) ghost.panel->orderOut();
}

std::size_t WindowSnapPreviewSurface::shownGhostCount() const {
    return static_cast<std::size_t>(std::count_if(
        ghosts_.begin(), ghosts_.end(), [](const Ghost& ghost) { return ghost.destination.has_value(); }));
}

}  // namespace quorvane
