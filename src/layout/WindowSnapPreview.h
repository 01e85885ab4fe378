#pragma once

#include <optional>
#include <vector>

#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"

namespace quorvane {

// Where the windows of a tiled layout would land if the dragged window were dropped now; built by the
// workspace controller's drag preview and drawn by the drag controller as ghost panels.
struct WindowSnapPreview {
    // The slots, one frame each; the highlighted slot is looked up among them.
    std::vector<Rect> frames;
    // The display the preview concerns.
    Rect displayFrame;
    // The frames to draw, index for index with `frames`; none: `frames` are drawn.
    std::optional<std::vector<Rect>> visibleFrames;
    std::optional<WindowIdentifier> sourceID;
    std::optional<Rect> sourceFrame;
    // The single drop region the preview was computed for.
    std::optional<Rect> targetFrame;
    // Several drop regions; the preview holds while `targetIndex` over them gives `selectedTargetIndex`.
    std::optional<std::vector<Rect>> targetRegions;
    std::optional<int> selectedTargetIndex;
    std::optional<Rect> selectedPreviewFrame;
    bool targetRegionsPreferNearestCenter = false;

    // The index of the usable region holding `point`: the lowest, or with `preferNearestCenter` the one
    // whose centre is nearest (the lower index on equal distance); none when no region holds it.
    static std::optional<int> targetIndex(const std::vector<Rect>& regions, bool preferNearestCenter,
                                          Point point);

    friend bool operator==(const WindowSnapPreview&, const WindowSnapPreview&) = default;
};

// Shows and hides snap previews. Main thread.
class WindowSnapPreviewPresenting {
public:
    virtual ~WindowSnapPreviewPresenting() = default;

    // Shows `preview`, highlighting the slot under `pointer` unless the preview names its own.
    virtual void show(const WindowSnapPreview& preview, Point pointer) = 0;
    // Removes whatever is shown; harmless with nothing shown.
    virtual void hide() = 0;
};

}  // namespace quorvane
