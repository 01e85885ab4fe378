#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"
#include "ui/models/BoardMonitorTarget.h"

namespace quorvane {

// The board's own state: empty each time the presenter builds a new board. Every frame is in the
// board's coordinate space ("projectBoard": the board's content, origin at its top-left corner).
struct ProjectBoardState {
    // The one-line result of the board's last operation; clears itself 3 s after it was set.
    std::optional<std::string> message;
    // The "Layout arranged" feedback of the control bar after an arrange command.
    std::optional<Uuid> arrangementFeedbackID;
    bool showsLayoutPicker = false;
    std::optional<LayoutPreset> hoveredLayout;
    std::optional<LayoutPreset> focusedLayout;
    // An operation started from the board runs (drop, move, forget, layout change).
    bool working = false;
    bool forgettingRecords = false;
    bool forgettingAllRecords = false;
    // The board has been busy for 0.35 s.
    bool showsBusyFeedback = false;
    // The window whose row is dragged inside the board, and the drag's current point.
    std::optional<WindowIdentifier> dragging;
    Point dragPoint;
    std::unordered_map<BoardMonitorTarget, Rect> monitorFrames;
    std::unordered_map<WindowIdentifier, Rect> snapFrames;
    std::unordered_map<ProjectID, Rect> projectFrames;
    // The visible viewport of the strip of columns; every hit test is clipped to it.
    Rect canvasFrame;
    std::optional<WindowIdentifier> highlightedWindow;
    std::optional<WindowIdentifier> focusedCard;
    std::optional<WindowIdentifier> actionsWindow;

    friend bool operator==(const ProjectBoardState&, const ProjectBoardState&) = default;
};

}  // namespace quorvane
