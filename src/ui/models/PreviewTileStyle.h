#pragma once

#include "model/WindowDescriptor.h"
#include "platform/Geometry.h"
#include "ui/models/BoardMotion.h"

// The looks of a miniature's window tiles and display shapes: sizes of the label inside a tile, fills,
// outlines and their motion. Sizes are points at scale 1; opacities apply to the named colour.
namespace quorvane {

// How much of a window's label fits a tile of a given size.
struct PreviewLabelMetrics {
    double padding = 0;
    double iconSide = 0;
    // The application name line (and the text block around it).
    bool showsText = false;
    // The second line with the window's display title.
    bool showsTitle = false;

    friend bool operator==(const PreviewLabelMetrics&, const PreviewLabelMetrics&) = default;
};

PreviewLabelMetrics previewLabelMetrics(Size tile, const WindowDescriptor& window);

// The fill and outline of a window tile.
struct PreviewTileLook {
    enum class Fill { controlBackground, white };
    Fill fill = Fill::white;
    double fillOpacity = 1;
    // The primary colour laid over the fill of a highlighted tile; 0 otherwise.
    double highlightOpacity = 0;
    // The primary colour of the 1-point inner outline.
    double outlineOpacity = 0;

    friend bool operator==(const PreviewTileLook&, const PreviewTileLook&) = default;
};

PreviewTileLook previewTileLook(bool dark, bool minimized, bool highlighted);
// The look while the highlight animates: `highlight` runs from 0 (plain) to 1 (highlighted).
PreviewTileLook previewTileLookAt(bool dark, bool minimized, double highlight);

// The primary colour's opacities of a display shape.
struct PreviewDisplayLook {
    double fillOpacity = 0;
    double borderOpacity = 0;

    friend bool operator==(const PreviewDisplayLook&, const PreviewDisplayLook&) = default;
};

PreviewDisplayLook previewDisplayLook(bool dark);

inline constexpr double kPreviewTileCornerRadius = 3;
inline constexpr double kPreviewDisplayCornerRadius = 4;
inline constexpr double kPreviewTilePressedOpacity = 0.85;
// The drop outlines (a tile the drag would land next to, a display it would move to): white in dark
// appearance, a grey of white level 0.15 in light, both at this opacity, 2 points wide.
inline constexpr double kPreviewDropOutlineOpacity = 0.95;
inline constexpr double kPreviewDropOutlineLightWhite = 0.15;
// The primary colour's fill of the display drop highlight and of the slot highlight; the slot's outline.
inline constexpr double kPreviewTargetFillOpacity = 0.1;
inline constexpr double kPreviewSlotOutlineOpacity = 0.65;

// A highlight change: ease-out 0.12 s with reduced motion, else a spring (0.28, 0.8).
BoardAnimation previewHighlightMotion(bool reduceMotion);
// A tile moving to a new frame: a spring (0.32, 0.86) while it animates (no drag runs and motion is not
// reduced), else at once.
BoardAnimation previewTileFrameMotion(bool animates);

}  // namespace quorvane
