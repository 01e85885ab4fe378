#include "ui/models/BoardWindowActions.h"

#include <algorithm>

#include "app/AppRuntimeController.h"
#include "display/DominantDisplay.h"
#include "store/ProjectStore.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

std::optional<std::uint32_t> BoardWindowActions::currentDisplayID(
    const WindowDescriptor& window, const std::vector<TopologyDisplay>& drawableDisplays) {
    if (!window.frame) return std::nullopt;
    const TopologyDisplay* display = displayWithLargestOverlap(drawableDisplays, *window.frame);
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

std::optional<BoardWindowActions::LayoutPosition> boardWindowLayoutPosition(
    const ProjectStore& store, const WorkspaceController& workspace, const WindowDescriptor& window) {
    const std::optional<ProjectID> project = store.projectID(window.id);
    if (!project) return std::nullopt;
    const auto& layouts = store.projectLayouts().get();
    const auto configuration =
        std::find_if(layouts.begin(), layouts.end(),
                     [&](const ProjectLayoutConfiguration& c) { return c.projectID == *project; });
    if (configuration == layouts.end() || configuration->preset == LayoutPreset::freeform)
        return std::nullopt;
    const std::optional<WindowRecordID> record = store.recordID(window.id);
    const auto& order = configuration->memberOrder;
    if (!record || std::find(order.begin(), order.end(), *record) == order.end()) return std::nullopt;

    std::vector<WindowRecordID> group{*record};
    for (const auto& placed : workspace.displayLayoutPlans(*project)) {
        if (std::find(placed.begin(), placed.end(), *record) != placed.end()) {
            group = placed;
            break;
        }
    }
    bool isFloating = false;
    const std::optional<PersistedWindowRecord> stored = store.record(*record);
    const WindowLayoutOverride choice = stored ? stored->layoutOverride : WindowLayoutOverride::automatic;
    if (choice == WindowLayoutOverride::automatic) {
        const auto& floating = configuration->floatingApplicationBundleIdentifiers;
        isFloating = std::find(floating.begin(), floating.end(), window.bundleIdentifier) != floating.end();
    } else {
        isFloating = choice == WindowLayoutOverride::floating;
    }
    return BoardWindowActions::LayoutPosition{configuration->preset, group.front() == *record,
                                              group.back() == *record, isFloating,
                                              configuration->usesManualWindowOrder.value_or(false)};
}

BoardWindowActionsModel::BoardWindowActionsModel(ProjectBoardView& board, BoardOperations& operations,
                                                 WindowDrop performWindowDrop)
    : board_(board), operations_(operations), performWindowDrop_(std::move(performWindowDrop)) {}

bool BoardWindowActionsModel::actionsAllowed() const {
    return board_.runtime().capabilityPolicy().get().admitsExplicitCommands && !board_.state().working;
}

BoardWindowActions BoardWindowActionsModel::actions(const WindowDescriptor& window) {
    const ProjectStore& store = board_.runtime().projectStore();
    const WorkspaceController& workspace = board_.runtime().workspace();
    BoardWindowActions made;
    made.window = window;
    for (const VirtualProject& project : store.projects().get())
        made.projects.push_back({project.id, project.name, project.symbolName, project.color});
    made.currentProject = store.projectID(window.id);
    made.snapshot = workspace.state().settledDisplaySnapshot.get();
    made.canMoveToDisplay = actionsAllowed() && workspace.isDisplayArrangementEditable();
    made.position = boardWindowLayoutPosition(store, workspace, window);
    made.enabled = board_.controlsEnabled();
    made.assign = [this, window](const ProjectID& project) { assign(window, project); };
    made.moveToDisplay = [this, window](std::uint32_t display, const DisplayTopologySnapshot& snapshot) {
        moveToDisplay(window, display, snapshot);
    };
    made.moveInLayout = [this, window](WindowLayoutMove move) { moveInLayout(window, move); };
    return made;
}

void BoardWindowActionsModel::assign(const WindowDescriptor& window, const ProjectID& project) {
    board_.update([](ProjectBoardState& state) { state.actionsWindow.reset(); });
    if (!actionsAllowed()) return;
    board_.update([](ProjectBoardState& state) {
        state.working = true;
        state.message.reset();
    });
    if (performWindowDrop_) {
        performWindowDrop_(window, project);
        return;
    }
    // Without the board's drop, the assignment alone as a board operation.
    WorkspaceController& workspace = board_.runtime().workspace();
    operations_.run([&workspace, window, project]() { return workspace.assignWindow(window, project); });
}

void BoardWindowActionsModel::moveToDisplay(const WindowDescriptor& window, std::uint32_t displayID,
                                            std::optional<DisplayTopologySnapshot> snapshot) {
    board_.update([](ProjectBoardState& state) { state.actionsWindow.reset(); });
    operations_.moveWindowToDisplay(window, displayID, std::move(snapshot));
}

void BoardWindowActionsModel::moveInLayout(const WindowDescriptor& window, WindowLayoutMove move) {
    operations_.moveInLayout(window, move);
}

}  // namespace quorvane
