#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "layout/WindowSnapPreview.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "platform/WindowListReading.h"

namespace quorvane {

// How a ghost is stacked: directly above or below the window numbered `relativeTo`, at `level` (the
// layer of that window; kept for desktops that have layers).
struct WindowSnapGhostOrder {
    int level = 0;
    std::uint32_t relativeTo = 0;
    bool above = false;

    friend bool operator==(const WindowSnapGhostOrder&, const WindowSnapGhostOrder&) = default;
};

// One borderless overlay that draws a ghost slot: never focused, click-through, above no window of its
// own accord. Main thread.
class WindowSnapGhostPanel {
public:
    virtual ~WindowSnapGhostPanel() = default;

    // Global top-left coordinates; applied without showing the panel.
    virtual void setFrame(const Rect& frame) = 0;
    virtual bool isHighlighted() const = 0;
    virtual void setHighlighted(bool highlighted) = 0;
    // Stacks the panel as `order` says, showing it when hidden.
    virtual void order(const WindowSnapGhostOrder& order) = 0;
    virtual void orderOut() = 0;
};

using WindowSnapGhostPanelMaking = std::function<std::unique_ptr<WindowSnapGhostPanel>()>;

// The eligible on-screen windows, front to back: layer at least 0 and below the dock layer, not fully
// transparent. Empty when the window list cannot be read.
std::vector<WindowListEntry> readWindowServerWindows(WindowListReading& windowList);

// Draws a snap preview as one ghost panel per distinct slot, the slot the drop would fill highlighted,
// each ghost stacked right below the dragged window or above a higher-layer window that covers at least
// half of it. The window list is read once per dragged window; panels are made on demand and reused.
// Main thread.
class WindowSnapPreviewSurface final : public WindowSnapPreviewPresenting {
public:
    WindowSnapPreviewSurface(std::function<std::vector<WindowListEntry>()> readWindows,
                             WindowSnapGhostPanelMaking makePanel);

    void show(const WindowSnapPreview& preview, Point pointer) override;
    void hide() override;

    // The first entry, front to back, of the dragged window's process that holds the pointer and has the
    // preview's source size within 2 points.
    static std::optional<WindowListEntry> matchSourceWindow(const WindowSnapPreview& preview,
                                                            const std::vector<WindowListEntry>& windows,
                                                            Point pointer);
    static WindowSnapGhostOrder ghostOrder(const WindowListEntry& source,
                                           const std::vector<WindowListEntry>& windows, const Rect& target);

    // ---- Inspection ----
    std::size_t ghostCount() const { return ghosts_.size(); }
    std::size_t shownGhostCount() const;
    const std::optional<Rect>& highlightedFrame() const { return highlightedFrame_; }

private:
    struct Ghost {
        std::unique_ptr<WindowSnapGhostPanel> panel;
        std::optional<Rect> destination;
        std::optional<WindowSnapGhostOrder> order;
    };

    void showGhost(Ghost& ghost, bool highlighted, const WindowSnapGhostOrder& order, const Rect& frame);
    static void hideGhost(Ghost& ghost);

    std::function<std::vector<WindowListEntry>()> readWindows_;
    WindowSnapGhostPanelMaking makePanel_;
    std::vector<Ghost> ghosts_;
    std::optional<WindowIdentifier> sourceID_;
    std::optional<WindowListEntry> source_;
    std::vector<WindowListEntry> windows_;
    std::optional<Rect> highlightedFrame_;
};

}  // namespace quorvane
