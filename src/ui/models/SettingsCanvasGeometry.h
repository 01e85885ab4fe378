#pragma once

#include <string>
#include <vector>

#include "model/ProjectLayoutDraft.h"
#include "platform/Geometry.h"

namespace quorvane {

// The two-column layout of the settings canvases: two columns when the width holds two minimum columns
// and the spacing, else one column.
struct SettingsCanvasColumns {
    double spacing = 0;
    double minimumColumnWidth = 0;

    static constexpr double openProposalWidth = 800;

    bool usesTwoColumns(double availableWidth) const {
        return availableWidth >= 2 * minimumColumnWidth + spacing;
    }
    double columnWidth(double availableWidth) const {
        return usesTwoColumns(availableWidth) ? (availableWidth - spacing) / 2 : availableWidth;
    }
    // The subviews' frames from the top-leading corner, given their heights at the column width.
    std::vector<Rect> place(double availableWidth, const std::vector<double>& heights) const;
    // The container's height for those heights.
    double height(double availableWidth, const std::vector<double>& heights) const;
};

// The layout illustration: the windows the draft's preset arranges in a picture of `size`, in the
// picture's own top-left coordinates, first window first.
std::vector<Rect> settingsLayoutCanvasFrames(const ProjectLayoutDraft& draft, Size size);

std::string settingsLayoutCanvasAccessibilityLabel(LayoutPreset preset);

inline constexpr double settingsLayoutCanvasHeight = 215;
// A window taller than this shows its three dots.
inline constexpr double settingsLayoutCanvasDotsMinimumHeight = 24;

}  // namespace quorvane
