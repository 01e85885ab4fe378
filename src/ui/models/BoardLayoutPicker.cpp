/*
 * Chooses the active project's layout preset. The free functions hold the rules for presets and
 * keys without touching the board; the model copies the picker's state out of the board, applies
 * them and writes the result back. Clicks and the return key both end in select(), which saves the
 * layout as one of the board's operations. Open, hovered and focused live in the board's state, so
 * the model keeps nothing of its own between calls.
 */
#include "ui/models/BoardLayoutPicker.h"

#include <algorithm>

#include "app/AppRuntimeController.h"
#include "model/ProjectLayoutDraft.h"
#include "store/ProjectStore.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

// Returns a copy of the first configuration that names the active project; none when the project
// has no configuration yet.
std::optional<ProjectLayoutConfiguration> activeLayoutConfiguration(const ProjectStore& store) {
    const ProjectID& active = store.activeProjectID().get();
    for (const ProjectLayoutConfiguration& configuration : store.projectLayouts().get()) {
        if (configuration.projectID == active) return configuration;
    }
    return std::nullopt;
}

LayoutPreset activeLayoutPreset(const ProjectStore& store) {
    const std::optional<ProjectLayoutConfiguration> configuration = activeLayoutConfiguration(store);
    // A project without a configuration counts as freeform here, so callers that must tell the two
    // apart have to ask activeLayoutConfiguration() as well.
    return configuration ? configuration->preset : LayoutPreset::freeform;
}

LayoutPreset adjacentLayoutPreset(LayoutPreset preset, int step) {
    const int count = static_cast<int>(kLayoutPresetsInOrder.size());
    const int index =
        static_cast<int>(std::find(kLayoutPresetsInOrder.begin(), kLayoutPresetsInOrder.end(), preset) -
                         kLayoutPresetsInOrder.begin());
    // The remainder of a negative number is negative in C++, hence the added count: with five
    // presets, one step up from index 0 gives (-1 + 5) % 5 = 4, the last. A preset missing from
    // the list gets index `count` and so steps as if it were the first.
    return kLayoutPresetsInOrder[static_cast<std::size_t>(((index + step) % count + count) % count)];
}

LayoutPickerRowCorners layoutPickerRowCorners(LayoutPreset preset) {
    // The first number is 14 only for the first row and the second only for the last, so the rows
    // between get 5 and 5.
    return {preset == kLayoutPresetsInOrder.front() ? 14.0 : 5.0,
            preset == kLayoutPresetsInOrder.back() ? 14.0 : 5.0};
}

// Works on its own copy of the state and leaves applying the outcome to the caller.
LayoutPickerKeyOutcome layoutPickerKey(LayoutPickerState state, LayoutPickerKey key, LayoutPreset active) {
    switch (key) {
        case LayoutPickerKey::up:
        case LayoutPickerKey::down: {
            // Arrow keys start from the row under the pointer, then from the focused one, then
            // from the active preset.
            const LayoutPreset current = state.hovered   ? *state.hovered
                                         : state.focused ? *state.focused
                                                         : active;
            // Left in place, the hovered row would be the starting point of the next arrow key
            // too, and repeated presses would not get past its neighbour.
            state.hovered.reset();
            state.focused = adjacentLayoutPreset(current, key == LayoutPickerKey::up ? -1 : 1);
            return {state, std::nullopt};
        }
        case LayoutPickerKey::returnKey: {
            // Only a focused row is chosen, not a merely hovered one; without focus the picker
            // closes and nothing is selected.
            const std::optional<LayoutPreset> select = state.focused;
            state.isOpen = false;
            return {state, select};
        }
        case LayoutPickerKey::escape:
            state.isOpen = false;
            return {state, std::nullopt};
    }
    return {state, std::nullopt};
}

BoardLayoutPickerModel::BoardLayoutPickerModel(ProjectBoardView& board, BoardOperations& operations)
    : board_(board), operations_(operations) {}

LayoutPreset BoardLayoutPickerModel::activePreset() const {
    return activeLayoutPreset(board_.runtime().projectStore());
}

bool BoardLayoutPickerModel::isEnabled() const {
    return board_.controlsEnabled();
}

bool BoardLayoutPickerModel::isOpen() const {
    return board_.state().showsLayoutPicker;
}

std::optional<LayoutPreset> BoardLayoutPickerModel::highlighted() const {
    return highlightedLayout(board_.state().hoveredLayout, board_.state().focusedLayout);
}

std::string_view BoardLayoutPickerModel::rowAccessibilityValue(LayoutPreset preset) const {
    // A project without a configuration has no active row.
    const bool configured = activeLayoutConfiguration(board_.runtime().projectStore()).has_value();
    return configured && preset == activePreset() ? "Selected" : "";
}

LayoutPickerState BoardLayoutPickerModel::pickerState() const {
    const ProjectBoardState& state = board_.state();
    return {state.showsLayoutPicker, state.hoveredLayout, state.focusedLayout};
}

void BoardLayoutPickerModel::setPickerState(const LayoutPickerState& picker) {
    board_.update([&](ProjectBoardState& state) {
        state.showsLayoutPicker = picker.isOpen;
        state.hoveredLayout = picker.hovered;
        state.focusedLayout = picker.focused;
    });
}

void BoardLayoutPickerModel::toggle() {
    // Closing is tested before isEnabled(), so a picker that is open when the controls become
    // disabled can still be closed.
    if (isOpen()) {
        closed();
        return;
    }
    if (!isEnabled()) return;
    board_.update([&](ProjectBoardState& state) {
        state.showsLayoutPicker = true;
        state.focusedLayout = initialFocus();
    });
}

void BoardLayoutPickerModel::hover(LayoutPreset preset) {
    board_.update([&](ProjectBoardState& state) { state.hoveredLayout = preset; });
}

void BoardLayoutPickerModel::unhover(LayoutPreset preset) {
    // When the pointer crosses to another row, the new row's hover may arrive before the old row's
    // unhover; the check keeps the late call from clearing the new row.
    if (board_.state().hoveredLayout != preset) return;
    board_.update([&](ProjectBoardState& state) { state.hoveredLayout.reset(); });
}

void BoardLayoutPickerModel::focus(std::optional<LayoutPreset> preset) {
    board_.update([&](ProjectBoardState& state) { state.focusedLayout = preset; });
}

void BoardLayoutPickerModel::click(LayoutPreset preset) {
    // The picker closes first, so it goes away even when select() declines.
    board_.update([&](ProjectBoardState& state) { state.showsLayoutPicker = false; });
    select(preset);
}

void BoardLayoutPickerModel::key(LayoutPickerKey key) {
    const LayoutPickerKeyOutcome outcome = layoutPickerKey(pickerState(), key, activePreset());
    // The new state is written before the selection runs, so the operation starts with the picker
    // already closed.
    setPickerState(outcome.state);
    if (outcome.select) select(*outcome.select);
}

// The focused row is left as it is; toggle() sets it afresh at the next opening.
void BoardLayoutPickerModel::closed() {
    board_.update([&](ProjectBoardState& state) {
        state.showsLayoutPicker = false;
        state.hoveredLayout.reset();
    });
}

void BoardLayoutPickerModel::select(LayoutPreset preset) {
    // Asked again here because the controls may have been disabled while the picker was open.
    if (!board_.controlsEnabled()) return;
    const std::optional<ProjectLayoutConfiguration> configuration =
        activeLayoutConfiguration(board_.runtime().projectStore());
    if (!configuration) return;
    // The draft starts from the stored configuration, so only the preset differs when it is saved.
    ProjectLayoutDraft draft(*configuration);
    draft.preset = preset;
    WorkspaceController& workspace = board_.runtime().workspace();
    // The project and the draft belong to the operation and are moved out when it runs, so it can
    // run only once. The workspace is held by reference and must outlive it.
    operations_.run([&workspace, project = configuration->projectID, draft = std::move(draft)]() mutable {
        return workspace.saveProjectLayout(std::move(project), std::move(draft));
    });
}

}  // namespace quorvane
