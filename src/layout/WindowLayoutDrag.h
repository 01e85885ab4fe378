#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "async/GeometryWriteLease.h"
#include "model/LayoutPlan.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"
#include "store/ProjectStore.h"

namespace quorvane {

// Where a dragged tiled window would land: the slot under the pointer, or a display without tiles.
struct WindowLayoutDropDestination {
    std::optional<LayoutPlacement> placement;
    std::uint32_t displayID = 0;

    friend bool operator==(const WindowLayoutDropDestination&, const WindowLayoutDropDestination&) = default;
};

// The tiled layout of the active project as it stood when the user pressed on one of its windows, with
// what later tells whether the workspace still matches it. A plain value: every holder works on its own
// copy. Points and rectangles are in global top-left coordinates; "contains" is half-open (minimum edges
// in, maximum edges out).
struct WindowLayoutDrag {
    std::optional<Uuid> resultID;
    ProjectLayoutConfiguration configuration;
    std::uint64_t topologyGeneration = 0;
    // The dragged window's placement and the display plan that holds it.
    LayoutPlacement source;
    DisplayLayoutPlan display;
    std::vector<DisplayLayoutPlan> displayPlans;
    std::vector<LayoutExclusion> planExclusions;
    TiledLayoutMoveCheckpointSnapshot originalMoveCheckpoint;
    std::vector<LayoutDisplay> displays;
    // The store's frame-write generation of each placed window at the press.
    std::unordered_map<WindowIdentifier, std::uint64_t> writeGenerations;
    Point startPoint;
    // The frames of the project's windows read at the press.
    std::unordered_map<WindowIdentifier, Rect> initialFrames;
    // Preferred target windows first.
    std::vector<WindowIdentifier> targetOrder;
    // The window-command lease in force at the press (shared, not copied).
    std::shared_ptr<GeometryWriteLease> commandAdmission;
    std::optional<std::uint64_t> constraintRevision;

    // The display under the press point.
    std::optional<std::uint32_t> startDisplayID() const;
    // The window kept its size within 2 points; a resized window counts only when carried onto another
    // display by a press in its title band.
    bool isMove(const Rect& current, const Rect& initial, Point pointer) const;
    bool pointerIsOnWindow(Point pointer, const Rect& current, const Rect& initial) const;
    // Makes the window's first placement the source; false (unchanged) when it has none or its initial
    // frame does not hold the press point.
    bool selectSource(const WindowIdentifier& window);
    // Selects the one window under the press point that moved at least `minimumDistance`; false and
    // unchanged when none or several did.
    bool resolveSource(const std::unordered_map<WindowIdentifier, Rect>& currentFrames,
                       bool requirePointerOnWindow, Point pointer, double minimumDistance);
    // Every other placement in target order, then the source's own slot at its initial frame.
    std::vector<LayoutPlacement> targetPlacements() const;
    bool precedes(const LayoutPlacement& a, const LayoutPlacement& b) const;
    std::vector<LayoutPlacement> candidateTargets(Point pointer, const Rect& current) const;
    std::optional<LayoutPlacement> targetPlacement(Point pointer, const Rect& current) const;
    std::optional<WindowLayoutDropDestination> dropDestination(Point pointer, const Rect& current) const;
    // The plan of a drop on `target` (source and target exchange slots); with no target, or with
    // `keepsInitialFrames`, every window stays at its initial frame.
    LayoutPlan plan(const std::optional<LayoutPlacement>& target, bool keepsInitialFrames) const;
    DisplayLayoutPlan exchangedDisplayPlan(const DisplayLayoutPlan& displayPlan, bool keepsInitialFrames,
                                           const std::optional<LayoutPlacement>& target) const;

    // The window's initial frame, or `fallback` when none was read.
    Rect initialFrame(const WindowIdentifier& window, const Rect& fallback) const;
};

}  // namespace quorvane
