#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "model/ProjectLayoutConfiguration.h"

namespace quorvane {

class ProjectStore;

// The presets in list order.
inline constexpr std::array<LayoutPreset, 5> kLayoutPresetsInOrder{
    LayoutPreset::freeform, LayoutPreset::split, LayoutPreset::masterAndStack, LayoutPreset::grid,
    LayoutPreset::focus};

// The preset's name wherever the board shows it ("Keep my layout", "Side by side", ...).
std::string_view layoutPresetDisplayName(LayoutPreset preset);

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

}  // namespace quorvane
