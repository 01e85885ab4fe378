/*
 * Computes plain rectangles for the settings canvases, without drawing anything. One part stacks
 * subviews or sets them side by side depending on the width, and its height calculation must
 * follow the same column rule as its placement. The other part turns the text fields of a layout
 * draft into a small picture of windows, replacing unusable text with defaults and clamping
 * values.
 */
#include "ui/models/SettingsCanvasGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "ui/models/LayoutPresetName.h"

namespace quorvane {

std::vector<Rect> SettingsCanvasColumns::place(double availableWidth,
                                               const std::vector<double>& heights) const {
    const bool two = usesTwoColumns(availableWidth);
    const double column = columnWidth(availableWidth);
    std::vector<Rect> frames;
    double offset = 0;
    for (const double height : heights) {
        // With spacing 20, minimum 300 and width 820, the columns are 400 wide and start at x 0
        // and 420. In one column the offset runs down by each height instead.
        frames.push_back(two ? Rect(offset, 0, column, height) : Rect(0, offset, column, height));
        offset += (two ? column : height) + spacing;
    }
    return frames;
}

double SettingsCanvasColumns::height(double availableWidth, const std::vector<double>& heights) const {
    // Must come first: size() - 1 would wrap around for an empty list, and max_element would
    // return end().
    if (heights.empty()) return 0;
    if (usesTwoColumns(availableWidth)) return *std::max_element(heights.begin(), heights.end());
    double total = spacing * static_cast<double>(heights.size() - 1);
    for (const double height : heights) total += height;
    return total;
}

namespace {

// The draft's text as a decimal number; none when it is not one (leading white space included).
std::optional<double> decimal(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check rejects "12px". It
    // also accepts "inf" and "nan", which isfinite keeps out of the geometry.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<Rect> settingsLayoutCanvasFrames(const ProjectLayoutDraft& draft, Size size) {
    // Margins and gap shrink with the picture: at width 720 the scale is 0.5, so a margin of "60"
    // becomes 30. Clamping follows scaling, so "200" gives 50 and "0" still gives 4.
    const double s = size.width / 1440;
    const auto margin = [&](const std::string& text) {
        return std::clamp(decimal(text).value_or(0) * s, 4.0, 50.0);
    };
    const double left = margin(draft.left);
    const double top = margin(draft.top);
    const double right = margin(draft.right);
    const double bottom = margin(draft.bottom);
    const double g = std::clamp(decimal(draft.innerGap).value_or(0) * s, 2.0, 30.0);
    // The ratio is a share, so it is not scaled, and unusable text gives 0.6 rather than zero.
    const double r = std::clamp(decimal(draft.ratio).value_or(0.6), 0.2, 0.8);
    // The area inside the margins, kept at 1 or more so that a tiny picture yields no negative
    // sizes.
    const double a = std::max(size.width - left - right, 1.0);
    const double b = std::max(size.height - top - bottom, 1.0);

    std::vector<Rect> frames;
    switch (draft.preset) {
        case LayoutPreset::freeform:
            // The two windows overlap on purpose of the preset: their sizes are shares of the
            // area, and neither gap nor ratio applies.
            frames = {Rect(5, 5, 0.62 * a, 0.64 * b), Rect(0.35 * a, 0.33 * b, 0.6 * a, 0.62 * b)};
            break;
        case LayoutPreset::split: {
            // Two gaps separate three columns: an area 620 wide with gap 10 gives columns of 200
            // at 0, 210 and 420.
            const double c = std::max((a - 2 * g) / 3, 1.0);
            frames = {Rect(0, 0, c, b), Rect(c + g, 0, c, b), Rect(2 * (c + g), 0, c, b)};
            break;
        }
        case LayoutPreset::masterAndStack: {
            // The ratio divides what remains after the gap: width 610, gap 10 and ratio 0.6 give a
            // master of 360 and a stack of 240 at x 370.
            const double m = (a - g) * r;
            const double h = std::max((b - g) / 2, 1.0);
            frames = {Rect(0, 0, m, b), Rect(m + g, 0, a - m - g, h), Rect(m + g, h + g, a - m - g, h)};
            break;
        }
        case LayoutPreset::grid: {
            const double w = std::max((a - g) / 2, 1.0);
            const double h = std::max((b - g) / 2, 1.0);
            frames = {Rect(0, 0, w, h), Rect(w + g, 0, w, h), Rect(0, h + g, w, h), Rect(w + g, h + g, w, h)};
            break;
        }
        case LayoutPreset::focus:
            frames = {Rect(0, 0, a, b)};
            break;
    }
    // The presets place their windows relative to the inner area, so the margins are added once
    // here for all of them.
    for (Rect& frame : frames) {
        frame.origin.x += left;
        frame.origin.y += top;
    }
    return frames;
}

std::string settingsLayoutCanvasAccessibilityLabel(LayoutPreset preset) {
    return std::string(layoutPresetDisplayName(preset)) + " arrangement preview";
}

}  // namespace quorvane
