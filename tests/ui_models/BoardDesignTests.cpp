/*
 * Checks the values that turn a control's state into what is drawn: fills, scales, angles,
 * outlines, colours and the progress of springs and eases. The look functions take the state as
 * arguments and return a plain value, so tables of cases compare the results directly. The pause
 * icon and the tween keep state between calls, so their tests depend on the order of the steps.
 * The tween is handed the time on each call, which lets a test pick any moment without waiting.
 * The symbol tests walk whole enums, so a newly added symbol is covered without a new case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/ProjectColor.h"
#include "model/VirtualProject.h"
#include "ui/models/BoardBackground.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardMotion.h"
#include "ui/models/BoardPalette.h"
#include "ui/models/BoardSymbol.h"
#include "ui/models/BoardSymbolDrawing.h"
#include "ui/models/BoardTextStyle.h"

// The board's looks as tables from state to fill, scale, opacity and animation.
namespace quorvane {
namespace {

// Being disabled outranks hover and press: the bordered case passes both and still gets the
// resting fill of 0.035 and scale 1. Only its opacity drops to 0.4, and `preservesAppearance`
// holds that at 1 as well.
TEST(BoardButtonLookTest, FillScaleAndOpacityByLookAndState) {
    struct Case {
        const char* name;
        BoardButtonState state;
        double fill, scale, opacity;
        bool labelHovered;
    };
    // Each state names only the fields that differ from the defaults. A press outranks a hover
    // where both are set, so the plain pressed case expects 0.12 and 0.97 rather than 0.07 and
    // 1.015.
    const std::vector<Case> cases{
        {"plain at rest", {}, 0, 1, 1, false},
        {"bordered at rest", {.bordered = true}, 0.035, 1, 1, false},
        {"plain hovered", {.hovering = true}, 0.07, 1.015, 1, true},
        {"plain pressed", {.pressed = true, .hovering = true}, 0.12, 0.97, 1, true},
        {"toolbar hovered grows no larger", {.toolbar = true, .hovering = true}, 0, 1, 1, true},
        {"toolbar pressed", {.toolbar = true, .pressed = true}, 0.09, 0.97, 1, false},
        {"disabled sees no hover or press",
         {.bordered = true, .enabled = false, .pressed = true, .hovering = true},
         0.035,
         1,
         0.4,
         false},
        {"disabled keeps its look while preserved",
         {.enabled = false, .preservesAppearance = true},
         0,
         1,
         1,
         false},
        {"reduced motion does not scale", {.pressed = true, .reduceMotion = true}, 0.12, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoardButtonLook look = boardButtonLook(c.state);
        EXPECT_DOUBLE_EQ(look.fillOpacity, c.fill);
        EXPECT_DOUBLE_EQ(look.scale, c.scale);
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
        EXPECT_EQ(look.labelHovered, c.labelHovered);
    }
    EXPECT_EQ(boardButtonLook({.toolbar = true}).minimumHeight, 28);
    EXPECT_EQ(boardButtonLook({.bordered = true}).padding, (Size{6, 4}));
    EXPECT_EQ(boardButtonLook({.reduceMotion = true}).pressAnimation, BoardAnimation::easeOut(0.12));
    EXPECT_EQ(boardButtonLook({}).hoverAnimation.spring, (BoardSpring{0.28, 0.8}));
}

// Reduced motion takes away rotation and growth but leaves the cues that do not move: the sun
// still glows and quit still turns red. The moon has no hover effect beyond the opacity rising
// from 0.85 to 1.
TEST(BoardIconHoverTest, GesturesAndReducedMotion) {
    using G = BoardIconGesture;
    struct Case {
        G gesture;
        bool reduce;
        double rotation, scale;
        bool glows, red;
    };
    const std::vector<Case> cases{
        {G::settings, false, 90, 1, false, false}, {G::arrange, false, 180, 1, false, false},
        {G::sun, false, 0, 1.12, true, false},     {G::dock, false, 0, 1.12, true, false},
        {G::quit, false, 0, 1, false, true},       {G::moon, false, 0, 1, false, false},
        {G::settings, true, 0, 1, false, false},   {G::sun, true, 0, 1, true, false},
        {G::quit, true, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for a failure message: the last digit is 1 with reduced
        // motion, and the digits before it are the gesture.
        SCOPED_TRACE(static_cast<int>(c.gesture) * 10 + c.reduce);
        const auto hovered = boardIconHoverLook(c.gesture, true, c.reduce);
        EXPECT_EQ(hovered.rotationDegrees, c.rotation);
        EXPECT_EQ(hovered.scale, c.scale);
        EXPECT_EQ(hovered.glows, c.glows);
        EXPECT_EQ(hovered.red, c.red);
        EXPECT_EQ(hovered.opacity, 1);
        const auto rest = boardIconHoverLook(c.gesture, false, c.reduce);
        EXPECT_EQ(std::tie(rest.rotationDegrees, rest.scale, rest.glows, rest.red, rest.opacity),
                  std::make_tuple(0.0, 1.0, false, false, 0.85));
    }
    EXPECT_EQ(boardIconHoverLook(G::arrange, true, false).animation.spring, (BoardSpring{0.65, 0.78}));
    EXPECT_EQ(boardIconHoverLook(G::sun, true, false).animation.spring, (BoardSpring{0.45, 0.78}));
}

// The layer not showing waits at opacity 0, scale 0.6 and a quarter turn. The first layer waits at
// -90 and the second at 90, so each leaves and returns on its own side.
TEST(BoardToggleIconTest, LayersSwapAndHoverSymbol) {
    const auto first = boardToggleIconLook(false, false, true, 90, false);
    EXPECT_EQ(first.first, (BoardIconLayer{1, 1, 0}));
    EXPECT_EQ(first.second, (BoardIconLayer{0, 0.6, 90}));
    const auto second = boardToggleIconLook(true, false, true, 90, false);
    EXPECT_EQ(second.first, (BoardIconLayer{0, 0.6, -90}));
    EXPECT_EQ(second.second, (BoardIconLayer{1, 1, 0}));
    // Reduced motion only fades.
    EXPECT_EQ(boardToggleIconLook(true, false, true, 90, true).first, (BoardIconLayer{0, 1, 0}));
    // The hover symbol replaces the first one while hovered; without one the first symbol stays.
    EXPECT_EQ(boardToggleIconLook(false, true, true, 90, false).hoverSymbolOpacity, 1);
    EXPECT_EQ(boardToggleIconLook(false, true, true, 90, false).firstSymbolOpacity, 0);
    EXPECT_EQ(boardToggleIconLook(false, true, false, 90, false).firstSymbolOpacity, 1);
}

// Hovering previews what a click would do, so an unpaused icon shows play. After the click the
// state has caught up with the preview, and `pausedChanged` must keep play instead of flipping to
// bars under the pointer. Only a fresh hover previews the next change, which is why leaving and
// entering again gives bars.
TEST(BoardPauseIconTest, PreviewOnHoverAndKeepsTheStateReached) {
    BoardPauseIconState icon;
    bool paused = false;
    EXPECT_FALSE(icon.showsPlay(paused));
    icon.hoverChanged(true, paused);
    EXPECT_TRUE(icon.showsPlay(paused));
    paused = true;  // clicked while hovered
    icon.pausedChanged(paused, true);
    EXPECT_TRUE(icon.showsPlay(paused));
    icon.hoverChanged(false, paused);
    EXPECT_TRUE(icon.showsPlay(paused));
    icon.hoverChanged(true, paused);
    EXPECT_FALSE(icon.showsPlay(paused));

    const Rect box(10, 20, 16, 32);
    const auto bars = boardPausePlayOutlines(box, 0);
    // The bars are inset 4 points from the sides and 5 from the top and bottom of the box: 10 + 4
    // and 20 + 5 here, then 26 - 4 and 52 - 5 for the opposite corner.
    EXPECT_EQ(bars[0][0], (Point{14, 25}));
    EXPECT_EQ(bars[1][2], (Point{22, 47}));
    const auto triangle = boardPausePlayOutlines(box, 1);
    // The tip lies at half height, 20 + 32 / 2 = 36. Two corners of the second outline meet there,
    // so the triangle keeps the corner numbering of the bars and the shapes can blend corner by
    // corner.
    EXPECT_EQ(triangle[1][1], (Point{24, 36}));
    EXPECT_EQ(triangle[1][1], triangle[1][2]);
    EXPECT_EQ(boardPausePlayOutlines(box, 0.5)[0][1], (Point{17.5, 27.75}));
    EXPECT_TRUE(boardPausePlayAnimation(true).isInstant());
}

// The phase runs once from -0.6 to 1.6 and then stays there; it does not repeat. At 0.81 s it is
// halfway, (-0.6 + 1.6) / 2 = 0.5. Without the hover it is back at -0.6 whatever time is passed.
TEST(BoardGlimmerTest, OneSweepPerHoverAndBackAtOnce) {
    EXPECT_EQ(boardGlimmerPhase(true, 0), -0.6);
    EXPECT_NEAR(boardGlimmerPhase(true, 0.01 + 0.8), 0.5, 1e-9);
    EXPECT_EQ(boardGlimmerPhase(true, 5), 1.6);
    EXPECT_EQ(boardGlimmerPhase(false, 5), -0.6);
    const auto dark = boardGlimmerLook(true, true);
    EXPECT_EQ(dark.layerOpacity, 0.85);
    EXPECT_EQ(dark.stops[1], (std::pair{0.22, 0.45}));
    EXPECT_EQ(dark.bandWidthFactor, 0.7);
    EXPECT_EQ(boardGlimmerLook(false, false).layerOpacity, 0);
    EXPECT_EQ(boardGlimmerLook(false, true).contentOpacity, 0.32);
}

TEST(BoardMotionTest, OneSpringCurveAndTimedEases) {
    const BoardSpring critical{0.28, 1.0};
    const BoardSpring bouncy{0.32, 0.5};
    double peak = 0;
    // The springs differ in whether they overshoot: with damping 1.0 progress may not pass 1
    // beyond rounding, while 0.5 has to swing clearly past it. Sampling every 5 ms is fine enough
    // to catch the peak.
    for (double t = 0; t < 2; t += 0.005) {
        EXPECT_LE(critical.progress(t), 1.0 + 1e-12);
        peak = std::max(peak, bouncy.progress(t));
    }
    EXPECT_GT(peak, 1.05);
    EXPECT_NEAR(critical.progress(critical.settlingSeconds()), 1, 0.001);
    EXPECT_NEAR(bouncy.progress(bouncy.settlingSeconds()), 1, 0.001);
    EXPECT_EQ(critical.progress(0), 0);

    const auto ease = BoardAnimation::easeInOut(0.2);
    // An ease-in-out is symmetric, so half the time gives half the way. The ease-out below is fast
    // first and is already past 0.5 at that point.
    EXPECT_NEAR(ease.progress(0.1), 0.5, 1e-6);
    EXPECT_LT(BoardAnimation::easeOut(0.2).progress(0.05), BoardAnimation::easeOut(0.2).progress(0.1));
    EXPECT_GT(BoardAnimation::easeOut(0.2).progress(0.1), 0.5);
    // Past its duration an ease stays at exactly 1, so a late frame cannot overshoot. No animation
    // is complete at time 0.
    EXPECT_EQ(ease.progress(0.3), 1);
    EXPECT_EQ(BoardAnimation::none().progress(0), 1);
}

TEST(BoardMotionTest, ATweenRetargetedMidwayCarriesOnFromWhereItIs) {
    BoardTween tween(0);
    const auto hover = BoardAnimation::easeInOut(0.2);
    tween.retarget(1, hover, 10.0);
    EXPECT_EQ(tween.value(10.0), 0);
    EXPECT_NEAR(tween.value(10.1), 0.5, 1e-6);
    EXPECT_FALSE(tween.isSettled(10.1));
    // Back to 0 from halfway: no jump, and it lands on the new target.
    tween.retarget(0, hover, 10.1);
    EXPECT_NEAR(tween.value(10.1), 0.5, 1e-6);
    // The second ease gets its full 0.2 s from the moment of retargeting, so it ends at 10.1 + 0.2
    // = 10.3.
    EXPECT_EQ(tween.value(10.3), 0);
    EXPECT_TRUE(tween.isSettled(10.3));
    // A spring overshoots on its way; reduced motion's none lands at once.
    tween.retarget(1, BoardAnimation::springy(0.32, 0.5), 20.0);
    double peak = 0;
    for (double t = 20; t < 21; t += 0.01) peak = std::max(peak, tween.value(t));
    EXPECT_GT(peak, 1.05);
    // The spring started at 20.0 is still under way at 20.05; the new target must replace it
    // without a trace of its motion.
    tween.retarget(0.25, BoardAnimation::none(), 20.05);
    EXPECT_EQ(tween.value(20.05), 0.25);
    EXPECT_TRUE(tween.isSettled(20.05));

    const BoardColor mixed = interpolate(BoardColor{0, 0, 0, 0}, BoardColor{1, 0.5, 0, 1}, 0.5);
    EXPECT_EQ(mixed, (BoardColor{0.5, 0.25, 0, 0.5}));
}

TEST(BoardPaletteTest, EightDistinctProjectColoursInBothSchemesAndTheLightTint) {
    for (const bool dark : {false, true}) {
        std::set<std::tuple<double, double, double>> seen;
        for (const ProjectColor color : allCases<ProjectColor>()) {
            const BoardColor c = projectColor(color, dark);
            EXPECT_EQ(c.alpha, 1);
            // Equal colours collapse in the set, so a size of 8 proves that no two projects share
            // one within a scheme.
            seen.insert({c.red, c.green, c.blue});
        }
        EXPECT_EQ(seen.size(), 8u);
        // Text stays readable: primary text contrasts with the window background.
        const BoardColor text = boardColor(BoardPaletteRole::primary, dark);
        const BoardColor background = boardColor(BoardPaletteRole::windowBackground, dark);
        EXPECT_GT(std::abs(text.red - background.red), 0.5);
    }
    EXPECT_EQ(boardColor(BoardPaletteRole::boardTint, false), (BoardColor{0.94, 0.95, 0.965, 1}));
    // `opacity` multiplies the alpha a colour already has: 0.62 * 0.5 = 0.31. Replacing it would
    // give 0.5.
    EXPECT_DOUBLE_EQ(boardColor(BoardPaletteRole::secondary, false).opacity(0.5).alpha, 0.31);
}

TEST(BoardTextStyleAndSymbolTest, TablesCoverEveryName) {
    EXPECT_EQ(boardFont(BoardTextStyle::caption), (BoardFont{10, BoardFontWeight::regular}));
    EXPECT_EQ(boardFont(BoardTextStyle::headline), (BoardFont{13, BoardFontWeight::semibold}));
    EXPECT_EQ(boardFont(BoardTextStyle::body).weighted(BoardFontWeight::medium).weight,
              BoardFontWeight::medium);
    std::set<std::string_view> names;
    for (const BoardSymbol symbol : allCases<BoardSymbol>()) {
        // A raw value used twice would be stored once and leave the set smaller than the enum. The
        // lookup has to lead back to the same symbol, since stored projects refer to symbols by
        // name.
        names.insert(rawValue(symbol));
        EXPECT_EQ(boardSymbolNamed(rawValue(symbol)), symbol);
    }
    EXPECT_EQ(names.size(), allCases<BoardSymbol>().size());
    EXPECT_EQ(boardSymbolNamed("no.such.symbol"), std::nullopt);
    // Every symbol a stored project may carry is drawn.
    for (const std::string& name : VirtualProject::allowedSymbolNames())
        EXPECT_TRUE(boardSymbolNamed(name)) << name;
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(BoardSymbolDrawingTest, EverySymbolIsDrawnInsideItsGrid) {
    const Rect grid(-1.5, -1.5, 19, 19);  // strokes may reach half a line beyond the 16-point box
    for (const BoardSymbol symbol : allCases<BoardSymbol>()) {
        SCOPED_TRACE(std::string(rawValue(symbol)));
        const auto strokes = boardSymbolStrokes(symbol);
        ASSERT_FALSE(strokes.empty());
        // A symbol made only of cut-outs would draw nothing.
        EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(), [](const auto& s) { return !s.clears; }));
        // Lines and polygons are described by their points and the other kinds by a box, so each
        // kind is checked through the data it uses.
        for (const BoardSymbolStroke& stroke : strokes) {
            if (stroke.kind == BoardSymbolStroke::Kind::line ||
                stroke.kind == BoardSymbolStroke::Kind::polygon) {
                EXPECT_GE(stroke.points.size(), 2u);
                for (const Point& p : stroke.points) EXPECT_TRUE(grid.contains(p)) << p.x << ", " << p.y;
            } else if (symbol != BoardSymbol::moonFill) {  // the moon's shadow reaches past the grid
                EXPECT_TRUE(grid.contains(stroke.box));
            }
        }
    }
}

TEST(BoardBackgroundTest, OpaqueWithoutTranslucencyAndTheLightWash) {
    const BoardColor window = boardColor(BoardPaletteRole::windowBackground, false);
    const BoardColor tint = boardColor(BoardPaletteRole::boardTint, false);
    struct Case {
        bool reduceTransparency, placementOnly, dark;
        BoardBackground expected;
    };
    // Reduced transparency gives opaque layers, with the tint over the window colour in light mode
    // and the window colour alone in dark mode. Otherwise both light layers are translucent, and
    // placement-only halves the tint from 0.24 to 0.12.
    const std::vector<Case> cases{
        {true, false, false, {{window, tint}}},
        {false, false, false, {{window.opacity(boardGlassOpacity), tint.opacity(0.24)}}},
        {false, true, false, {{window.opacity(boardGlassOpacity), tint.opacity(0.12)}}},
        {true, false, true, {{boardColor(BoardPaletteRole::windowBackground, true)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boardBackground(c.reduceTransparency, c.placementOnly, c.dark), c.expected);
}

}  // namespace
}  // namespace quorvane
