/*
 * Maps each layout preset to the fixed words a view shows for it.
 */
#include "ui/models/LayoutPresetName.h"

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
    // Reached only by a value without a case above; with no default label, compilers can warn
    // about a missing enumerator.
    return "Keep my layout";
}

}  // namespace quorvane
