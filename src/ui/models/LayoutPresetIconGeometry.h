#pragma once

#include <vector>

#include "model/ProjectLayoutConfiguration.h"
#include "platform/Geometry.h"

namespace quorvane {

// One drawing step of a layout preset's icon, in points from the top-left corner of the icon's square.
struct LayoutPresetIconElement {
    enum class Kind {
        stroke,  // the outline of a rounded rectangle
        fill,    // a filled rounded rectangle
        erase,   // clears what was drawn below inside a rounded rectangle (destination-out)
        dot,     // a round dot of diameter `lineWidth` centred on `rect`'s origin
    };

    Kind kind = Kind::stroke;
    Rect rect;
    double cornerRadius = 0;
    double lineWidth = 0;

    friend bool operator==(const LayoutPresetIconElement&, const LayoutPresetIconElement&) = default;
};

// The picture of `preset` in a square of side `size`, in drawing order, every element in the one ink.
// Rectangles use continuous corners; outlines use butt caps and miter joins (miter limit 10).
std::vector<LayoutPresetIconElement> layoutPresetIconElements(LayoutPreset preset, double size);

}  // namespace quorvane
