#include "ui/models/LayoutPresetIconGeometry.h"

namespace quorvane {
namespace {

using IconElementKind = LayoutPresetIconElement::Kind;

// The pictures are drawn on a grid of design units: 26 to the side, 16 for the main-and-stack picture.
struct UnitGrid {
    double unit;
    double lineWidth;

    LayoutPresetIconElement at(IconElementKind kind, double x, double y, double width, double height,
                               double radius) const {
        return {kind, Rect(x * unit, y * unit, width * unit, height * unit), radius * unit, lineWidth};
    }
    // A shape sized by its frame and placed by its centre.
    LayoutPresetIconElement centred(IconElementKind kind, double centreX, double centreY, double width,
                                    double height, double radius) const {
        return at(kind, centreX - width / 2, centreY - height / 2, width, height, radius);
    }
};

}  // namespace

std::vector<LayoutPresetIconElement> layoutPresetIconElements(LayoutPreset preset, double size) {
    if (preset == LayoutPreset::masterAndStack) {
        const UnitGrid grid{size / 16, size / 16};
        return {grid.centred(IconElementKind::stroke, 4.5, 8, 8, 9.5, 0.7),
                grid.centred(IconElementKind::stroke, 13.5, 5, 4, 3.5, 0.7),
                grid.centred(IconElementKind::stroke, 13.5, 11, 4, 3.5, 0.7)};
    }
    const UnitGrid grid{size / 26, 1.6 * size / 26};
    switch (preset) {
        case LayoutPreset::freeform: {
            // The front window hides the back window's outline under it, and whatever lies behind the icon
            // shows through there.
            std::vector<LayoutPresetIconElement> elements{grid.at(IconElementKind::stroke, 2, 3, 17, 13, 2),
                                                          grid.at(IconElementKind::erase, 7, 8, 17, 13, 2),
                                                          grid.at(IconElementKind::stroke, 7, 8, 17, 13, 2)};
            // Title-bar dots: very short round-capped lines, each showing as a dot one line width across.
            for (const double x : {11.005, 15.005, 19.005})
                elements.push_back(grid.at(IconElementKind::dot, x, 12, 0, 0, 0));
            return elements;
        }
        case LayoutPreset::split:
            return {grid.at(IconElementKind::stroke, 2, 4, 5, 16, 1),
                    grid.at(IconElementKind::stroke, 10.5, 4, 5, 16, 1),
                    grid.at(IconElementKind::stroke, 19, 4, 5, 16, 1)};
        case LayoutPreset::grid:
            return {grid.at(IconElementKind::stroke, 2, 3, 7, 7, 1),
                    grid.at(IconElementKind::stroke, 13, 3, 7, 7, 1),
                    grid.at(IconElementKind::stroke, 2, 14, 7, 7, 1),
                    grid.at(IconElementKind::stroke, 13, 14, 7, 7, 1)};
        case LayoutPreset::focus:
            return {grid.centred(IconElementKind::stroke, 13, 12.5, 22, 17, 1.5),
                    grid.centred(IconElementKind::fill, 13, 12.5, 16, 11, 0.5)};
        case LayoutPreset::masterAndStack:
            break;
    }
    return {};
}

}  // namespace quorvane
