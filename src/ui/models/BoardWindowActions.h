#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayTopology.h"
#include "model/ProjectColor.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/WindowDescriptor.h"
#include "ui/models/BoardOperations.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

class ProjectBoardView;
class ProjectStore;
class WorkspaceController;

// The actions menu of one window on the board: put it into a project, move it to a display, change its
// place in its project's tiled layout. A plain value rebuilt from the row's current values; every effect
// goes through the three actions the row supplies.
struct BoardWindowActions {
    struct Destination {
        ProjectID id;
        std::string name;
        std::string symbolName;
        ProjectColor color = ProjectColor::blue;

        friend bool operator==(const Destination&, const Destination&) = default;
    };

    struct LayoutPosition {
        LayoutPreset preset = LayoutPreset::freeform;
        bool isFirst = false;
        bool isLast = false;
        bool isFloating = false;
        bool usesManualOrder = false;

        friend bool operator==(const LayoutPosition&, const LayoutPosition&) = default;
    };

    // One selectable row of the menu (a project, a display, or the return to the automatic order).
    struct Row {
        std::string title;
        std::string symbol;
        bool selected = false;
        bool enabled = false;

        // A selected row takes no clicks.
        bool takesClicks() const { return enabled && !selected; }
        double opacity() const { return selected || enabled ? 1.0 : 0.4; }

        friend bool operator==(const Row&, const Row&) = default;
    };

    struct DisplayRow {
        Row row;
        std::uint32_t displayID = 0;
        bool isBuiltIn = false;

        friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
    };

    // The three buttons of the "Position in Layout" section.
    struct PositionButton {
        WindowLayoutMove move = WindowLayoutMove::first;
        // Empty for the two chevron buttons, whose symbol is their label.
        std::string title;
        std::string symbol;
        bool enabled = false;
        std::string help;
        // Empty when the title is the label.
        std::string accessibilityLabel;

        friend bool operator==(const PositionButton&, const PositionButton&) = default;
    };

    WindowDescriptor window;
    std::vector<Destination> projects;
    std::optional<ProjectID> currentProject;
    std::optional<DisplayTopologySnapshot> snapshot;
    bool canMoveToDisplay = false;
    std::optional<LayoutPosition> position;
    bool enabled = false;
    std::function<void(const ProjectID&)> assign;
    std::function<void(std::uint32_t, const DisplayTopologySnapshot&)> moveToDisplay;
    std::function<void(WindowLayoutMove)> moveInLayout;

    // The runtime number of the drawable display holding the largest part of the window's frame; on a tie
    // the earlier display wins. None without a frame or when no display overlaps it.
    static std::optional<std::uint32_t> currentDisplayID(
        const WindowDescriptor& window, const std::vector<TopologyDisplay>& drawableDisplays);

    // The header's second line: the application name when it differs from the display title.
    std::optional<std::string> headerSubtitle() const;

    std::vector<Row> projectRows() const;
    // Shown only with a snapshot of at least two drawable displays.
    bool showsDisplaySection() const;
    std::vector<DisplayRow> displayRows() const;
    // Empty without a position.
    std::vector<PositionButton> positionButtons() const;
    // Only with a position in a manual order.
    std::optional<Row> automaticOrderRow() const;

    // Run the action of a row or button when it takes clicks; otherwise nothing happens.
    void chooseProject(std::size_t index) const;
    void chooseDisplay(std::size_t index) const;
    void choosePosition(WindowLayoutMove move) const;
};

inline constexpr const char* kBoardWindowActionsAutomaticOrderHelp =
    "Let Quorvane choose the main window and order again";

// The window's place in its project's tiled layout: none for an unassigned window, a freeform project, or
// a record outside the member order. First and last are within the display group the current plan puts
// the record in (the record alone when no plan places it).
std::optional<BoardWindowActions::LayoutPosition> boardWindowLayoutPosition(
    const ProjectStore& store, const WorkspaceController& workspace, const WindowDescriptor& window);

// Builds a window's actions menu from the board and runs its three actions. Main thread.
class BoardWindowActionsModel {
public:
    // Assigns through the board's window drop (no snapshot, no anchor, no display); it reports its own
    // failure and clears `working`. Without one, the assignment runs as a board operation.
    using WindowDrop = std::function<void(const WindowDescriptor&, const ProjectID&)>;

    BoardWindowActionsModel(ProjectBoardView& board, BoardOperations& operations,
                            WindowDrop performWindowDrop);

    // Actions are allowed while explicit commands are admitted and no board operation runs.
    bool actionsAllowed() const;
    BoardWindowActions actions(const WindowDescriptor& window);

    // Closes the popover, then assigns unless commands are refused or an operation runs.
    void assign(const WindowDescriptor& window, const ProjectID& project);
    // Closes the popover and moves the window to the display (the board's display move: it neither tests
    // nor sets `working`).
    void moveToDisplay(const WindowDescriptor& window, std::uint32_t displayID,
                       std::optional<DisplayTopologySnapshot> snapshot);
    // Moves the window within its project's member order; the popover stays open.
    void moveInLayout(const WindowDescriptor& window, WindowLayoutMove move);

private:
    ProjectBoardView& board_;
    BoardOperations& operations_;
    WindowDrop performWindowDrop_;
};

}  // namespace quorvane
