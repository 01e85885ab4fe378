#include "ui/models/BoardWindowActions.h"

#include <algorithm>

#include "store/StoreGeometry.h"

namespace quorvane {

std::optional<std::uint32_t> BoardWindowActions::currentDisplayID(
    const WindowDescriptor& window, const std::vector<TopologyDisplay>& drawableDisplays) {
    if (!window.frame) return std::nullopt;
    const TopologyDisplay* display =
        store_geometry::displayWithLargestOverlap(drawableDisplays, *window.frame);
    if (display == nullptr) return std::nullopt;
    return display->probe.runtimeID;
}

std::optional<std::string> BoardWindowActions::headerSubtitle() const {
    if (window.displayTitle() == window.applicationName) return std::nullopt;
    return window.applicationName;
}

std::vector<BoardWindowActions::Row> BoardWindowActions::projectRows() const {
    std::vector<Row> rows;
    for (const Destination& destination : projects) {
        rows.push_back({destination.name, destination.symbolName, currentProject == destination.id, enabled});
    }
    return rows;
}

bool BoardWindowActions::showsDisplaySection() const {
    return snapshot && snapshot->signature.drawableDisplays().size() >= 2;
}

std::vector<BoardWindowActions::DisplayRow> BoardWindowActions::displayRows() const {
    std::vector<DisplayRow> rows;
    if (!showsDisplaySection()) return rows;
    const std::vector<TopologyDisplay> drawable = snapshot->signature.drawableDisplays();
    const std::optional<std::uint32_t> current = currentDisplayID(window, drawable);
    for (const TopologyDisplay& display : drawable) {
        const bool isBuiltIn = display.probe.evidence.isBuiltIn;
        // Only a display with its own resolved identity can take a window.
        const bool resolved = display.identity.identityID().has_value();
        rows.push_back({{display.probe.name, isBuiltIn ? "laptopcomputer" : "display",
                         current == display.probe.runtimeID, canMoveToDisplay && resolved},
                        display.probe.runtimeID,
                        isBuiltIn});
    }
    return rows;
}

std::vector<BoardWindowActions::PositionButton> BoardWindowActions::positionButtons() const {
    if (!position) return {};
    const LayoutPosition& p = *position;
    const bool isGrid = p.preset == LayoutPreset::grid;
    std::string firstHelp = p.isFloating ? "Floating windows are not tiled"
                            : isGrid     ? "Move this window to the first grid cell"
                                         : "Give this window the main slot";
    return {
        {WindowLayoutMove::first, isGrid ? "Move to First" : "Make Main",
         "rectangle.leadinghalf.inset.filled", enabled && !p.isFirst && !p.isFloating, std::move(firstHelp),
         ""},
        {WindowLayoutMove::earlier, "", "chevron.left", enabled && !p.isFirst && !p.isFloating,
         "Move earlier in layout", "Move earlier in layout"},
        {WindowLayoutMove::later, "", "chevron.right", enabled && !p.isLast && !p.isFloating,
         "Move later in layout", "Move later in layout"},
    };
}

std::optional<BoardWindowActions::Row> BoardWindowActions::automaticOrderRow() const {
    if (!position || !position->usesManualOrder) return std::nullopt;
    return Row{"Use Automatic Order", "arrow.counterclockwise", false, enabled};
}

void BoardWindowActions::chooseProject(std::size_t index) const {
    const std::vector<Row> rows = projectRows();
    if (index >= rows.size() || !rows[index].takesClicks() || !assign) return;
    assign(projects[index].id);
}

void BoardWindowActions::chooseDisplay(std::size_t index) const {
    const std::vector<DisplayRow> rows = displayRows();
    if (index >= rows.size() || !rows[index].row.takesClicks() || !moveToDisplay) return;
    moveToDisplay(rows[index].displayID, *snapshot);
}

void BoardWindowActions::choosePosition(WindowLayoutMove move) const {
    if (!moveInLayout) return;
    if (move == WindowLayoutMove::automatic) {
        const std::optional<Row> row = automaticOrderRow();
        if (row && row->takesClicks()) moveInLayout(move);
        return;
    }
    const std::vector<PositionButton> buttons = positionButtons();
    const auto button = std::find_if(buttons.begin(), buttons.end(),
                                     [&](const PositionButton& candidate) { return candidate.move == move; });
    if (button != buttons.end() && button->enabled) moveInLayout(move);
}

}  // namespace quorvane
