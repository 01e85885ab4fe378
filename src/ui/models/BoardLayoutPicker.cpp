#include "ui/models/BoardLayoutPicker.h"

#include <algorithm>

#include "store/ProjectStore.h"

namespace quorvane {

std::string_view layoutPresetDisplayName(LayoutPreset preset) {
    switch (preset) {
        case LayoutPreset::freeform:
            return "Keep my layout";
        case LayoutPreset::split:
            return "Side by side";
        case LayoutPreset::masterAndStack:
            return "Main and stack";
        case LayoutPreset::grid:
            return "Grid";
        case LayoutPreset::focus:
            return "Focus";
    }
    return "Keep my layout";
}

std::optional<ProjectLayoutConfiguration> activeLayoutConfiguration(const ProjectStore& store) {
    const ProjectID& active = store.activeProjectID().get();
    for (const ProjectLayoutConfiguration& configuration : store.projectLayouts().get()) {
        if (configuration.projectID == active) return configuration;
    }
    return std::nullopt;
}

LayoutPreset activeLayoutPreset(const ProjectStore& store) {
    const std::optional<ProjectLayoutConfiguration> configuration = activeLayoutConfiguration(store);
    return configuration ? configuration->preset : LayoutPreset::freeform;
}

LayoutPreset adjacentLayoutPreset(LayoutPreset preset, int step) {
    const int count = static_cast<int>(kLayoutPresetsInOrder.size());
    const int index =
        static_cast<int>(std::find(kLayoutPresetsInOrder.begin(), kLayoutPresetsInOrder.end(), preset) -
                         kLayoutPresetsInOrder.begin());
    return kLayoutPresetsInOrder[static_cast<std::size_t>(((index + step) % count + count) % count)];
}

LayoutPickerRowCorners layoutPickerRowCorners(LayoutPreset preset) {
    return {preset == kLayoutPresetsInOrder.front() ? 14.0 : 5.0,
            preset == kLayoutPresetsInOrder.back() ? 14.0 : 5.0};
}

LayoutPickerKeyOutcome layoutPickerKey(LayoutPickerState state, LayoutPickerKey key, LayoutPreset active) {
    switch (key) {
        case LayoutPickerKey::up:
        case LayoutPickerKey::down: {
            const LayoutPreset current = state.hovered   ? *state.hovered
                                         : state.focused ? *state.focused
                                                         : active;
            state.hovered.reset();
            state.focused = adjacentLayoutPreset(current, key == LayoutPickerKey::up ? -1 : 1);
            return {state, std::nullopt};
        }
        case LayoutPickerKey::returnKey: {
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

}  // namespace quorvane
