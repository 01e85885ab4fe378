/*
 * Works out the label sizes, opacities and motions of preview tiles from plain values, without
 * drawing. previewTileLook gives the two fixed looks, and previewTileLookAt blends between them
 * while a highlight is under way.
 */
#include "ui/models/PreviewTileStyle.h"

#include <algorithm>

namespace quorvane {

PreviewLabelMetrics previewLabelMetrics(Size tile, const WindowDescriptor& window) {
    const double w = tile.width;
    const double h = tile.height;
    PreviewLabelMetrics metrics;
    // Padding gives way before the icon does. A shorter side of 28 or more gets padding 6 and a 16
    // icon, 20 gets 2 and 16, and 10 gets 0 and an icon of 10.
    metrics.padding = std::clamp((std::min(w, h) - 16) / 2, 0.0, 6.0);
    metrics.iconSide = std::max(0.0, std::min({16.0, w - 2 * metrics.padding, h - 2 * metrics.padding}));
    metrics.showsText = w >= 84 && h >= 28;
    // A title equal to the application's name is left out, as it would show the same words twice.
    metrics.showsTitle = metrics.showsText && h >= 46 && window.displayTitle() != window.applicationName;
    return metrics;
}

PreviewTileLook previewTileLook(bool dark, bool minimized, bool highlighted) {
    PreviewTileLook look;
    if (dark) {
        look.fill = PreviewTileLook::Fill::controlBackground;
        look.fillOpacity = 1;
    } else {
        look.fill = PreviewTileLook::Fill::white;
        // Minimising dims the light look only; the dark fill is the same either way.
        look.fillOpacity = minimized ? 0.26 : 0.46;
    }
    look.highlightOpacity = highlighted ? 0.06 : 0;
    look.outlineOpacity = highlighted ? 0.38 : (dark ? 0.16 : 0.18);
    return look;
}

PreviewDisplayLook previewDisplayLook(bool dark) {
    return dark ? PreviewDisplayLook{0.025, 0.07} : PreviewDisplayLook{0.035, 0.06};
}

PreviewTileLook previewTileLookAt(bool dark, bool minimized, double highlight) {
    const PreviewTileLook plain = previewTileLook(dark, minimized, false);
    const PreviewTileLook highlighted = previewTileLook(dark, minimized, true);
    PreviewTileLook look = plain;
    // The floor keeps the opacity from going negative when the highlight value dips below 0, as a
    // spring can.
    look.highlightOpacity =
        std::max(0.0, interpolate(plain.highlightOpacity, highlighted.highlightOpacity, highlight));
    look.outlineOpacity =
        std::max(0.0, interpolate(plain.outlineOpacity, highlighted.outlineOpacity, highlight));
    return look;
}

BoardAnimation previewHighlightMotion(bool reduceMotion) {
    return reduceMotion ? BoardAnimation::easeOut(0.12) : BoardAnimation::springy(0.28, 0.8);
}

BoardAnimation previewTileFrameMotion(bool animates) {
    return animates ? BoardAnimation::springy(0.32, 0.86) : BoardAnimation::none();
}

}  // namespace quorvane
