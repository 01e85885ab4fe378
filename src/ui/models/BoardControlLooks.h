#pragma once

#include <array>
#include <optional>

#include "platform/Geometry.h"
#include "ui/models/BoardMotion.h"

namespace quorvane {

// The looks of the board's controls as functions of their state: fills are the primary colour (or the
// primary text style) at the given opacity; sizes are points at scale 1.

// ---- Buttons ----
struct BoardButtonState {
    bool bordered = false;
    bool toolbar = false;
    bool enabled = true;
    bool pressed = false;
    bool hovering = false;
    // Disabled buttons keep their normal look (the board is briefly busy).
    bool preservesAppearance = false;
    bool reduceMotion = false;
};

struct BoardButtonLook {
    // The primary colour's opacity behind the label; 0 is clear.
    double fillOpacity = 0;
    double scale = 1;
    double opacity = 1;
    double minimumHeight = 0;
    Size padding;
    // The label's icons see a hovered button.
    bool labelHovered = false;
    BoardAnimation pressAnimation;
    BoardAnimation hoverAnimation;
    BoardAnimation opacityAnimation;

    friend bool operator==(const BoardButtonLook&, const BoardButtonLook&) = default;
};

BoardButtonLook boardButtonLook(const BoardButtonState& state);

constexpr double boardButtonCornerRadius = 6;
// The background reaches this far beyond the padded label.
constexpr double boardButtonBackgroundOutset = 3;

// ---- Hover disc of a window row's controls: a 24-point circle ----
constexpr double boardHoverDiscDiameter = 24;
double boardHoverDiscOpacity(bool isEnabled, bool isHovered);
BoardAnimation boardHoverAnimation(bool reduceMotion);

// ---- Icon hover ----
enum class BoardIconGesture { settings, arrange, sun, moon, system, dock, quit };

struct BoardIconHoverLook {
    double rotationDegrees = 0;
    double scale = 1;
    // A glow of the primary colour at 0.3 opacity with a 4-point radius.
    bool glows = false;
    // Red instead of the primary style.
    bool red = false;
    double opacity = 0.85;
    BoardAnimation animation;

    friend bool operator==(const BoardIconHoverLook&, const BoardIconHoverLook&) = default;
};

BoardIconHoverLook boardIconHoverLook(BoardIconGesture gesture, bool hovered, bool reduceMotion);

// The icon as drawn while its hover animates: `hovered` runs from 0 (at rest) to 1 (hovered) and may
// overshoot with a spring; the glow's opacity and the share of red follow it.
struct BoardIconHoverFrame {
    double rotationDegrees = 0;
    double scale = 1;
    double opacity = 0.85;
    // The primary colour's opacity of the 4-point glow.
    double glowOpacity = 0;
    // 0 the primary style, 1 red.
    double redAmount = 0;

    friend bool operator==(const BoardIconHoverFrame&, const BoardIconHoverFrame&) = default;
};

BoardIconHoverFrame boardIconHoverFrame(BoardIconGesture gesture, double hovered, bool reduceMotion);

// ---- Two-symbol toggle icon in a 16-point box ----
struct BoardIconLayer {
    double opacity = 1;
    double scale = 1;
    double rotationDegrees = 0;

    friend bool operator==(const BoardIconLayer&, const BoardIconLayer&) = default;
};

struct BoardToggleIconLook {
    BoardIconLayer first;
    // The first symbol and its hover symbol within the first layer.
    double firstSymbolOpacity = 1;
    double hoverSymbolOpacity = 0;
    BoardIconLayer second;
    BoardAnimation swapAnimation;
    BoardAnimation toggleAnimation;

    friend bool operator==(const BoardToggleIconLook&, const BoardToggleIconLook&) = default;
};

BoardToggleIconLook boardToggleIconLook(bool showsSecond, bool hovered, bool hasHoverSymbol,
                                        double rotationDegrees, bool reduceMotion);
// The toggle icon as drawn while it animates: `second` runs from 0 (first symbol shown) to 1 (second
// shown), `swap` from 0 (first symbol) to 1 (its hover symbol).
BoardToggleIconLook boardToggleIconFrame(double second, double swap, bool hasHoverSymbol,
                                         double rotationDegrees, bool reduceMotion);

// ---- Pause / play icon ----
// Shows play while `previewShowsPlay` says so, else while paused; hovering previews the other state and
// a pause or resume while hovered keeps showing the state just reached until the pointer leaves.
class BoardPauseIconState {
public:
    bool showsPlay(bool isPaused) const { return previewShowsPlay_.value_or(isPaused); }
    void hoverChanged(bool hovered, bool isPaused) {
        previewShowsPlay_ = hovered ? std::optional<bool>(!isPaused) : std::nullopt;
    }
    void pausedChanged(bool isPaused, bool hovered) {
        if (hovered) previewShowsPlay_ = isPaused;
    }

private:
    std::optional<bool> previewShowsPlay_;
};

// The two closed four-point outlines of the morph between pause bars (0) and the play triangle (1),
// in `rect` (top-left origin).
std::array<std::array<Point, 4>, 2> boardPausePlayOutlines(const Rect& rect, double progress);
BoardAnimation boardPausePlayAnimation(bool reduceMotion);

// ---- Layout glimmer: a sheen that sweeps once over a hovered icon ----
struct BoardGlimmerLook {
    double contentOpacity = 0.32;
    // The sheen's colour is white in dark appearance, black in light.
    bool whiteSheen = false;
    // Stops of the band's gradient: (location, sheen opacity).
    std::array<std::pair<double, double>, 5> stops{};
    double bandWidthFactor = 0.95;
    double minimumBandWidth = 10;
    double bandRotationDegrees = 18;
    double layerOpacity = 0;
    bool glows = false;

    friend bool operator==(const BoardGlimmerLook&, const BoardGlimmerLook&) = default;
};

BoardGlimmerLook boardGlimmerLook(bool dark, bool active);
// The band's centre as a fraction of the content width at `seconds` after the hover changed.
double boardGlimmerPhase(bool active, double seconds);

}  // namespace quorvane
