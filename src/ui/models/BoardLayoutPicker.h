#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "model/ProjectLayoutConfiguration.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/LayoutPresetName.h"

namespace quorvane {

class ProjectBoardView;
class ProjectStore;

// The presets in list order.
inline constexpr std::array<LayoutPreset, 5> kLayoutPresetsInOrder{
    LayoutPreset::freeform, LayoutPreset::split, LayoutPreset::masterAndStack, LayoutPreset::grid,
    LayoutPreset::focus};

inline constexpr const char* kWindowLayoutAccessibilityLabel = "Window layout";

// The active project's layout configuration (the first for it), none when it has none.
std::optional<ProjectLayoutConfiguration> activeLayoutConfiguration(const ProjectStore& store);
// The active project's preset, `freeform` when it has no configuration.
LayoutPreset activeLayoutPreset(const ProjectStore& store);

// The preset `step` places after (positive) or before (negative) `preset` in list order, wrapping around.
LayoutPreset adjacentLayoutPreset(LayoutPreset preset, int step);

// The row drawn highlighted: the hovered one, else the focused one.
inline std::optional<LayoutPreset> highlightedLayout(std::optional<LayoutPreset> hovered,
                                                     std::optional<LayoutPreset> focused) {
    return hovered ? hovered : focused;
}

// Corner radii of a row's background: 14 at the outer ends of the list, 5 elsewhere.
struct LayoutPickerRowCorners {
    double top = 5;
    double bottom = 5;

    friend bool operator==(const LayoutPickerRowCorners&, const LayoutPickerRowCorners&) = default;
};
LayoutPickerRowCorners layoutPickerRowCorners(LayoutPreset preset);

// The button's names cross-fade to a new active preset; a row's highlight comes and goes with the hover
// response of the board's controls.
inline BoardAnimation layoutPickerCrossFade() {
    return BoardAnimation::easeInOut(0.18);
}
inline BoardAnimation layoutPickerHighlightAnimation(bool reduceMotion) {
    return boardHoverAnimation(reduceMotion);
}

// The picker's popover state: open or not, the row under the pointer, the row with keyboard focus.
struct LayoutPickerState {
    bool isOpen = false;
    std::optional<LayoutPreset> hovered;
    std::optional<LayoutPreset> focused;

    friend bool operator==(const LayoutPickerState&, const LayoutPickerState&) = default;
};

enum class LayoutPickerKey { up, down, returnKey, escape };

// What a key in the open popover does: the new state and, for Return on a focused row, the preset to
// apply. Every one of these keys is consumed.
struct LayoutPickerKeyOutcome {
    LayoutPickerState state;
    std::optional<LayoutPreset> select;

    friend bool operator==(const LayoutPickerKeyOutcome&, const LayoutPickerKeyOutcome&) = default;
};
LayoutPickerKeyOutcome layoutPickerKey(LayoutPickerState state, LayoutPickerKey key, LayoutPreset active);

// The control bar's layout picker over the board's state: the button's label, the popover's rows, the
// pointer and the keys, and the save of the chosen preset into the active project's layout. Main thread.
class BoardLayoutPickerModel {
public:
    BoardLayoutPickerModel(ProjectBoardView& board, BoardOperations& operations);

    LayoutPreset activePreset() const;
    // The button's accessibility value: the active preset's name.
    std::string_view accessibilityValue() const { return layoutPresetDisplayName(activePreset()); }
    bool isEnabled() const;
    bool isOpen() const;
    // The row drawn highlighted, and each row's accessibility value ("Selected" for the active preset).
    std::optional<LayoutPreset> highlighted() const;
    std::string_view rowAccessibilityValue(LayoutPreset preset) const;
    // The row focused when the popover opens: the active preset.
    LayoutPreset initialFocus() const { return activePreset(); }

    // The button: opens or closes the popover.
    void toggle();
    void hover(LayoutPreset preset);
    // Leaving a row clears the hover only when it still names that row.
    void unhover(LayoutPreset preset);
    void focus(std::optional<LayoutPreset> preset);
    // A click on a row closes the popover, then applies the row's preset.
    void click(LayoutPreset preset);
    // Arrows, Return and Escape in the open popover; all consumed.
    void key(LayoutPickerKey key);
    // The popover went away (also dismissed by a click outside).
    void closed();

    // Saves `preset` into the active project's layout through the workspace controller, unless the board's
    // controls are disabled or the active project has no layout configuration.
    void select(LayoutPreset preset);

private:
    LayoutPickerState pickerState() const;
    void setPickerState(const LayoutPickerState& picker);

    ProjectBoardView& board_;
    BoardOperations& operations_;
};

}  // namespace quorvane
