/*
 * Lays out a miniature as one value from the inputs, the drag state and the canvas size, without
 * changing any of them. Drawable displays fix the canvas first, because every later rectangle is
 * mapped through it. Display shapes, window tiles, highlights, the hint and the caption then
 * follow. Window frames stay in global coordinates until that last mapping, and whatever cannot be
 * mapped is left out.
 */
#include "ui/models/SpatialPreviewScene.h"

#include "ui/models/SpatialPreviewGeometry.h"

namespace quorvane {
namespace {

// Keeps the grabbed spot under the pointer: a frame at (100, 50) grabbed at (150, 80) and dragged
// to (170, 90) moves to (120, 60).
Rect moved(const Rect& rect, Point from, Point to) {
    return Rect(rect.origin.x + to.x - from.x, rect.origin.y + to.y - from.y, rect.size.width,
                rect.size.height);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

int tileZIndex(const WindowDescriptor& window, const SpatialPreviewInputs& inputs,
               const SpatialPreviewDragState& state, const std::optional<LayoutPlacement>& slot) {
    // The first match wins, so a window that is both highlighted and focused gets 2. The window in
    // the target slot goes above the dragged one, which would otherwise cover it.
    if (slot && slot->windowID == window.id) return 5;
    if (state.drag && state.drag->source.windowID == window.id) return 4;
    if (inputs.highlightedWindow == window.id) return 2;
    if (window.isFocused) return 1;
    return 0;
}

}  // namespace

std::optional<Rect> previewTileFrame(const WindowDescriptor& window, const SpatialPreviewInputs& inputs,
                                     const SpatialPreviewDragState& state) {
    // Needs both the drag and its point. While the board has taken the drag over, the point is
    // empty and the window falls through to its resting frame.
    if (state.drag && state.dragPoint && state.drag->source.windowID == window.id) {
        if (const auto initial = state.drag->initialFrames.find(window.id);
            initial != state.drag->initialFrames.end()) {
            return moved(initial->second, state.drag->startPoint, *state.dragPoint);
        }
    }
    if (const auto settling = state.settlingFrames.find(window.id); settling != state.settlingFrames.end()) {
        return settling->second;
    }
    return previewCandidateFrame(window, inputs.layoutFrames);
}

std::optional<LayoutPlacement> previewSlotPlacement(const SpatialPreviewDragState& state) {
    if (!state.drag || !state.dragPoint) return std::nullopt;
    const auto initial = state.drag->initialFrames.find(state.drag->source.windowID);
    if (initial == state.drag->initialFrames.end()) return std::nullopt;
    // Gives targetPlacement the pointer and the moved frame, as gestureEnded does on a drop, so
    // the highlighted slot is the one a drop at this point would use.
    return state.drag->targetPlacement(*state.dragPoint,
                                       moved(initial->second, state.drag->startPoint, *state.dragPoint));
}

SpatialPreviewScene layoutSpatialPreview(const SpatialPreviewInputs& inputs,
                                         const SpatialPreviewDragState& state, Size canvasSize,
                                         bool reduceMotion) {
    SpatialPreviewScene scene;
    const auto drawable = previewDrawableDisplays(inputs.displays);
    scene.canvas = SpatialPreviewCanvas{previewDisplayUnion(drawable), canvasSize};

    for (const auto& display : drawable) {
        const auto rect = scene.canvas.canvasRect(*display.visibleFrame);
        if (!rect) continue;
        const std::string& name = display.probe.name;
        scene.displays.push_back({display.probe.runtimeID, name, *rect,
                                  name + " \u2014 Drag a window here to move it to this display",
                                  "Display: " + name});
    }

    const auto slot = previewSlotPlacement(state);
    for (const auto& window :
         previewVisibleWindows(inputs.windows, inputs.layoutFrames, drawable, inputs.active)) {
        const auto frame = previewTileFrame(window, inputs, state);
        const auto rect = frame ? scene.canvas.canvasRect(*frame) : std::nullopt;
        if (!rect) continue;
        // Follows the drag alone, not its point, so the source tile stays faded while the board
        // handles the drag.
        const bool isSource = state.drag && state.drag->source.windowID == window.id;
        scene.tiles.push_back(
            {window.id, *rect, isSource ? 0.3 : 1.0, tileZIndex(window, inputs, state, slot),
             inputs.projectDropTargetID == window.id,
             inputs.hoverable && inputs.highlightedWindow == window.id, !state.drag && !reduceMotion});
    }

    // Only the first display with the target's number is looked at, drawable or not.
    if (inputs.monitorDropTargetID) {
        for (const auto& display : drawable) {
            if (display.probe.runtimeID != *inputs.monitorDropTargetID) continue;
            if (const auto rect = scene.canvas.canvasRect(*display.visibleFrame)) {
                scene.displayHighlight = PreviewDisplayHighlight{*rect, display.probe.name};
            }
            break;
        }
    }
    // Stays empty if the slot's frame cannot be mapped, even though the tile order above has
    // already used the slot.
    if (slot) scene.slotHighlight = scene.canvas.canvasRect(slot->frame);

    // Missing displays take precedence over missing windows, since there would be no rectangle to
    // centre the drop hint in.
    if (drawable.empty()) {
        scene.hint = PreviewHint::positionsUnavailable;
        scene.hintRect = Rect(0, 0, canvasSize.width, canvasSize.height);
    } else if (inputs.windows.empty()) {
        scene.hint = PreviewHint::dropWindowHere;
        scene.hintRect = previewDropHintRect(scene.canvas, drawable);
    }

    // Looks at each window's own frame, so neither a running drag nor a layout frame changes the
    // caption, and minimised windows count too.
    const auto names = occupiedDisplayNames(inputs.windows, inputs.displays);
    if (!names.empty()) {
        scene.caption = joined(names);
        scene.captionTooltip = "Windows on " + scene.caption;
    }
    return scene;
}

}  // namespace quorvane
