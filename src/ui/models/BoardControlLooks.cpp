/*
 * Maps control state to drawing values without keeping any state between calls. The look functions
 * give the resting values and the animations to reach them; the frame functions call them for both
 * end states and blend the results by a progress value. Reduced motion replaces springs with short
 * eases or no animation and drops the scaling and turning of buttons and icons.
 */
#include "ui/models/BoardControlLooks.h"

#include <algorithm>

namespace quorvane {
namespace {

BoardAnimation easeOrSpring(bool reduceMotion, double response, double damping) {
    return reduceMotion ? BoardAnimation::easeOut(0.12) : BoardAnimation::springy(response, damping);
}

}  // namespace

BoardButtonLook boardButtonLook(const BoardButtonState& s) {
    BoardButtonLook look;
    // A disabled button ignores the pointer, so a press held while it becomes disabled leaves no
    // fill or scale behind.
    const bool pressed = s.enabled && s.pressed;
    const bool hovered = s.enabled && s.hovering;
    look.labelHovered = hovered;
    look.minimumHeight = s.toolbar ? 28 : 0;
    look.padding = s.bordered ? Size{6, 4} : Size{0, 0};
    // A toolbar button fills only while pressed: hovering adds no fill, and the bordered resting
    // fill of 0.035 does not apply to it.
    if (s.toolbar) {
        look.fillOpacity = pressed ? 0.09 : 0;
    } else if (pressed) {
        look.fillOpacity = 0.12;
    } else if (hovered) {
        look.fillOpacity = 0.07;
    } else {
        look.fillOpacity = s.bordered ? 0.035 : 0;
    }
    if (!s.reduceMotion && s.enabled) {
        if (pressed) {
            look.scale = 0.97;
        } else if (hovered && !s.toolbar) {
            look.scale = 1.015;
        }
    }
    // preservesAppearance affects only this opacity; hover and press feedback stay off while the
    // button is disabled.
    look.opacity = s.enabled || s.preservesAppearance ? 1 : 0.4;
    look.opacityAnimation = BoardAnimation::easeInOut(0.2);
    look.pressAnimation = easeOrSpring(s.reduceMotion, 0.24, 0.75);
    look.hoverAnimation = easeOrSpring(s.reduceMotion, 0.28, 0.8);
    return look;
}

double boardHoverDiscOpacity(bool isEnabled, bool isHovered) {
    return isEnabled && isHovered ? 0.09 : 0;
}

BoardAnimation boardHoverAnimation(bool reduceMotion) {
    return easeOrSpring(reduceMotion, 0.28, 0.8);
}

BoardIconHoverLook boardIconHoverLook(BoardIconGesture gesture, bool hovered, bool reduceMotion) {
    BoardIconHoverLook look;
    // Set before the early return below, so the way back to rest is animated too. The 180 degree
    // arrange turn gets a slower spring than the other gestures.
    look.animation = easeOrSpring(reduceMotion, gesture == BoardIconGesture::arrange ? 0.65 : 0.45, 0.78);
    if (!hovered) return look;
    look.opacity = 1;
    switch (gesture) {
        case BoardIconGesture::settings:
            look.rotationDegrees = 90;
            break;
        case BoardIconGesture::arrange:
            look.rotationDegrees = 180;
            break;
        case BoardIconGesture::sun:
        case BoardIconGesture::dock:
            look.scale = 1.12;
            look.glows = true;
            break;
        case BoardIconGesture::quit:
            look.red = true;
            break;
        case BoardIconGesture::moon:
        case BoardIconGesture::system:
            break;
    }
    // Only movement is removed; the opacity, glow and red set above still mark the hover.
    if (reduceMotion) {
        look.rotationDegrees = 0;
        look.scale = 1;
    }
    return look;
}

BoardIconHoverFrame boardIconHoverFrame(BoardIconGesture gesture, double hovered, bool reduceMotion) {
    const BoardIconHoverLook rest = boardIconHoverLook(gesture, false, reduceMotion);
    const BoardIconHoverLook over = boardIconHoverLook(gesture, true, reduceMotion);
    // A spring can push hovered past 1. At 1.1 the glow would reach 0.33, so glow and red are
    // clamped to their ranges.
    return {interpolate(rest.rotationDegrees, over.rotationDegrees, hovered),
            interpolate(rest.scale, over.scale, hovered), interpolate(rest.opacity, over.opacity, hovered),
            over.glows ? std::clamp(0.3 * hovered, 0.0, 0.3) : 0,
            over.red ? std::clamp(hovered, 0.0, 1.0) : 0};
}

BoardToggleIconLook boardToggleIconLook(bool showsSecond, bool hovered, bool hasHoverSymbol,
                                        double rotationDegrees, bool reduceMotion) {
    BoardToggleIconLook look;
    // Without a hover symbol the first symbol stays visible under the pointer.
    const bool swapped = hovered && hasHoverSymbol;
    look.firstSymbolOpacity = swapped ? 0 : 1;
    look.hoverSymbolOpacity = swapped ? 1 : 0;
    // The hidden layer waits shrunken and turned, or at full size and upright under reduced
    // motion, where the toggle is a plain fade.
    const auto hidden = [&](double degrees) {
        return reduceMotion ? BoardIconLayer{0, 1, 0} : BoardIconLayer{0, 0.6, degrees};
    };
    // The layers hide on opposite sides. With 90 degrees, the first hides at -90 and the second at
    // +90, so both turn the same way during a toggle.
    look.first = showsSecond ? hidden(-rotationDegrees) : BoardIconLayer{};
    look.second = showsSecond ? BoardIconLayer{} : hidden(rotationDegrees);
    look.swapAnimation = BoardAnimation::easeInOut(reduceMotion ? 0.15 : 0.4);
    look.toggleAnimation =
        reduceMotion ? BoardAnimation::easeInOut(0.15) : BoardAnimation::springy(0.32, 0.8);
    return look;
}

BoardToggleIconLook boardToggleIconFrame(double second, double swap, bool hasHoverSymbol,
                                         double rotationDegrees, bool reduceMotion) {
    const auto layer = [](const BoardIconLayer& from, const BoardIconLayer& to, double progress) {
        return BoardIconLayer{std::clamp(interpolate(from.opacity, to.opacity, progress), 0.0, 1.0),
                              interpolate(from.scale, to.scale, progress),
                              interpolate(from.rotationDegrees, to.rotationDegrees, progress)};
    };
    // The two calls give the ends of both progressions at once: second blends the layers and swap
    // blends the symbols inside the first layer, independently. With no hover symbol both ends
    // have the same symbol opacities, so swap changes nothing.
    const BoardToggleIconLook first =
        boardToggleIconLook(false, false, hasHoverSymbol, rotationDegrees, reduceMotion);
    const BoardToggleIconLook shown =
        boardToggleIconLook(true, true, hasHoverSymbol, rotationDegrees, reduceMotion);
    // The animations can come from either end, since they depend only on reduceMotion.
    BoardToggleIconLook look = first;
    look.first = layer(first.first, shown.first, second);
    look.second = layer(first.second, shown.second, second);
    look.firstSymbolOpacity =
        std::clamp(interpolate(first.firstSymbolOpacity, shown.firstSymbolOpacity, swap), 0.0, 1.0);
    look.hoverSymbolOpacity =
        std::clamp(interpolate(first.hoverSymbolOpacity, shown.hoverSymbolOpacity, swap), 0.0, 1.0);
    return look;
}

std::array<std::array<Point, 4>, 2> boardPausePlayOutlines(const Rect& rect, double progress) {
    using Outline = std::array<Point, 4>;
    // Both shapes are drawn in a 16 by 16 box, and corners are paired by index, so the two tables
    // must list them in the same order.
    constexpr std::array<Outline, 2> pause{
        {{{{4, 2.5}, {6, 2.5}, {6, 13.5}, {4, 13.5}}}, {{{10, 2.5}, {12, 2.5}, {12, 13.5}, {10, 13.5}}}}};
    // The triangle is cut at x = 9 into two pieces that share that edge. The right piece repeats
    // its tip at (14, 8) to keep the four corners the morph needs.
    constexpr std::array<Outline, 2> play{
        {{{{4, 2.5}, {9, 5.25}, {9, 10.75}, {4, 13.5}}}, {{{9, 5.25}, {14, 8}, {14, 8}, {9, 10.75}}}}};
    std::array<Outline, 2> result{};
    for (std::size_t shape = 0; shape < 2; ++shape) {
        for (std::size_t i = 0; i < 4; ++i) {
            const double x = interpolate(pause[shape][i].x, play[shape][i].x, progress);
            const double y = interpolate(pause[shape][i].y, play[shape][i].y, progress);
            // Scales from the 16-unit box into rect: x = 4 in a rect starting at 10 and 32 wide
            // lands at 10 + 32 * 4 / 16 = 18.
            result[shape][i] = {rect.minX() + rect.size.width * x / 16,
                                rect.minY() + rect.size.height * y / 16};
        }
    }
    return result;
}

BoardAnimation boardPausePlayAnimation(bool reduceMotion) {
    return reduceMotion ? BoardAnimation::none() : BoardAnimation::springy(0.28, 1.0);
}

BoardGlimmerLook boardGlimmerLook(bool dark, bool active) {
    BoardGlimmerLook look;
    look.contentOpacity = dark ? 0.85 : 0.32;
    look.whiteSheen = dark;
    const double side = dark ? 0.45 : 1.0;
    // In light appearance the sides equal the centre, which gives a flat plateau from 0.22 to
    // 0.78; in dark the sheen peaks in the middle.
    look.stops = {{{0, 0}, {0.22, side}, {0.5, 1}, {0.78, side}, {1, 0}}};
    look.bandWidthFactor = dark ? 0.7 : 0.95;
    look.layerOpacity = active ? (dark ? 0.85 : 1.0) : 0;
    look.glows = dark;
    return look;
}

double boardGlimmerPhase(bool active, double seconds) {
    constexpr double start = -0.6;
    constexpr double reset = 0.01;
    // The band waits left of the content while inactive and for the first 0.01 s, so each sweep
    // begins at the same place.
    if (!active || seconds <= reset) return start;
    const double t = std::clamp((seconds - reset) / 1.6, 0.0, 1.0);
    // Smoothstep easing starts and ends the sweep at zero speed. At 0.81 s, t is 0.5 and the
    // centre is at -0.6 + 2.2 * 0.5 = 0.5, the middle of the content. From 1.61 s on, t stays 1
    // and the centre rests at 1.6, past the far edge, so the sweep does not repeat.
    return interpolate(start, 1.6, t * t * (3 - 2 * t));
}

}  // namespace quorvane
