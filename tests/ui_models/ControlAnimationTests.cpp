#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardLayoutPicker.h"
#include "ui/models/BoardMotion.h"
#include "ui/models/BoardNoticeRowLook.h"
#include "ui/models/PreviewTileStyle.h"
#include "ui/models/SettingsControlLook.h"

// The animated changes of the board's and the settings window's controls, in virtual time: which curve a
// change takes, what is drawn at chosen moments on the way, a change of mind half-way, reduced motion.
namespace quorvane {
namespace {

// Drives a tween from 0 to 1 at t = 10 s and reads it at `at` seconds after the start.
double progressAt(const BoardAnimation& animation, double at) {
    BoardTween tween(0);
    tween.retarget(1, animation, 10);
    return tween.value(10 + at);
}

TEST(IconHoverAnimationTest, EachGestureSpringsToItsHoverLookOrEasesUnderReducedMotion) {
    struct Case {
        std::string what;
        BoardIconGesture gesture;
        bool reduceMotion;
        BoardAnimation animation;
        BoardIconHoverFrame hovered;
    };
    const std::vector<Case> cases{
        {"settings turns a quarter",
         BoardIconGesture::settings,
         false,
         BoardAnimation::springy(0.45, 0.78),
         {90, 1, 1, 0, 0}},
        {"arrange turns half, slower",
         BoardIconGesture::arrange,
         false,
         BoardAnimation::springy(0.65, 0.78),
         {180, 1, 1, 0, 0}},
        {"sun grows and glows",
         BoardIconGesture::sun,
         false,
         BoardAnimation::springy(0.45, 0.78),
         {0, 1.12, 1, 0.3, 0}},
        {"quit turns red",
         BoardIconGesture::quit,
         false,
         BoardAnimation::springy(0.45, 0.78),
         {0, 1, 1, 0, 1}},
        {"reduced: settings only brightens",
         BoardIconGesture::settings,
         true,
         BoardAnimation::easeOut(0.12),
         {0, 1, 1, 0, 0}},
        {"reduced: the sun still glows",
         BoardIconGesture::sun,
         true,
         BoardAnimation::easeOut(0.12),
         {0, 1, 1, 0.3, 0}},
    };
    const BoardIconHoverFrame rest{0, 1, 0.85, 0, 0};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const BoardAnimation animation = boardIconHoverLook(test.gesture, true, test.reduceMotion).animation;
        EXPECT_EQ(animation, test.animation);
        const auto frameAt = [&](double at) {
            return boardIconHoverFrame(test.gesture, progressAt(animation, at), test.reduceMotion);
        };
        EXPECT_EQ(frameAt(0), rest);
        EXPECT_EQ(frameAt(animation.seconds), test.hovered);
        // On the way: past the start, the opacity between its ends.
        const BoardIconHoverFrame early = frameAt(0.05);
        EXPECT_GT(early.opacity, 0.85);
        EXPECT_LT(early.opacity, 1);
        if (test.reduceMotion) {
            EXPECT_EQ(early.rotationDegrees, 0);
            EXPECT_EQ(early.scale, 1);
        }
    }
    // A spring of damping 0.78 swings past the quarter turn before it settles; the glow never exceeds 0.3.
    double peakTurn = 0;
    double peakGlow = 0;
    const BoardAnimation spring = BoardAnimation::springy(0.45, 0.78);
    for (double at = 0; at < spring.seconds; at += 0.005) {
        peakTurn = std::max(
            peakTurn,
            boardIconHoverFrame(BoardIconGesture::settings, progressAt(spring, at), false).rotationDegrees);
        peakGlow = std::max(
            peakGlow, boardIconHoverFrame(BoardIconGesture::sun, progressAt(spring, at), false).glowOpacity);
    }
    EXPECT_GT(peakTurn, 90);
    EXPECT_LE(peakGlow, 0.3);

    // The notice row's action button: the same press response, a plain ease-out for its hover.
    EXPECT_EQ(boardProminentPressAnimation(false), BoardAnimation::springy(0.24, 0.75));
    EXPECT_EQ(boardProminentPressAnimation(true), BoardAnimation::easeOut(0.12));
    EXPECT_EQ(boardProminentHoverAnimation(), BoardAnimation::easeOut(0.15));
}

TEST(ToggleIconAnimationTest, TheLayersTurnAndFadeBetweenTheTwoSymbols) {
    const double rotation = 90;
    const auto look = boardToggleIconLook(false, false, true, rotation, false);
    EXPECT_EQ(look.toggleAnimation, BoardAnimation::springy(0.32, 0.8));
    EXPECT_EQ(look.swapAnimation, BoardAnimation::easeInOut(0.4));
    const auto reduced = boardToggleIconLook(false, false, true, rotation, true);
    EXPECT_EQ(reduced.toggleAnimation, BoardAnimation::easeInOut(0.15));
    EXPECT_EQ(reduced.swapAnimation, BoardAnimation::easeInOut(0.15));

    // The ends are the looks of either state.
    const auto first = boardToggleIconFrame(0, 0, true, rotation, false);
    EXPECT_EQ(first.first, (BoardIconLayer{1, 1, 0}));
    EXPECT_EQ(first.second, (BoardIconLayer{0, 0.6, 90}));
    const auto second = boardToggleIconFrame(1, 0, true, rotation, false);
    EXPECT_EQ(second.first, (BoardIconLayer{0, 0.6, -90}));
    EXPECT_EQ(second.second, (BoardIconLayer{1, 1, 0}));

    // Half-way through the swap's ease-in-out both moons show at half; half-way through a reduced toggle
    // the layers cross-fade without turning or shrinking.
    const double halfSwap = progressAt(look.swapAnimation, 0.2);
    const auto swapping = boardToggleIconFrame(0, halfSwap, true, rotation, false);
    EXPECT_NEAR(swapping.firstSymbolOpacity, 0.5, 1e-6);
    EXPECT_NEAR(swapping.hoverSymbolOpacity, 0.5, 1e-6);
    EXPECT_EQ(boardToggleIconFrame(0, 1, false, rotation, false).firstSymbolOpacity, 1)
        << "without a hover symbol the first symbol stays";
    const auto reducedHalf =
        boardToggleIconFrame(progressAt(reduced.toggleAnimation, 0.075), 0, true, rotation, true);
    EXPECT_NEAR(reducedHalf.first.opacity, 0.5, 1e-6);
    EXPECT_EQ(reducedHalf.first.scale, 1);
    EXPECT_EQ(reducedHalf.second.rotationDegrees, 0);
    // A spring's overshoot never drives an opacity past its range.
    for (double at = 0; at < look.toggleAnimation.seconds; at += 0.01) {
        const auto frame =
            boardToggleIconFrame(progressAt(look.toggleAnimation, at), 0, true, rotation, false);
        EXPECT_GE(frame.first.opacity, 0);
        EXPECT_LE(frame.second.opacity, 1);
    }
}

TEST(LayoutPickerAnimationTest, TheNamesCrossFadeAndARowHighlightRetargetsFromWhereItIs) {
    // Split becomes active at t = 10: its name fades in while the old one fades out, half-way at 0.09 s.
    BoardTween split(0);
    BoardTween grid(1);
    split.retarget(1, layoutPickerCrossFade(), 10);
    grid.retarget(0, layoutPickerCrossFade(), 10);
    struct Moment {
        double at, split, grid;
    };
    for (const Moment& moment :
         std::vector<Moment>{{10, 0, 1}, {10.09, 0.5, 0.5}, {10.18, 1, 0}, {11, 1, 0}}) {
        SCOPED_TRACE(moment.at);
        EXPECT_NEAR(split.value(moment.at), moment.split, 1e-6);
        EXPECT_NEAR(grid.value(moment.at), moment.grid, 1e-6);
    }

    EXPECT_EQ(layoutPickerHighlightAnimation(false), BoardAnimation::springy(0.28, 0.8));
    EXPECT_EQ(layoutPickerHighlightAnimation(true), BoardAnimation::easeOut(0.12));
    // The pointer leaves a row half-way through its reduced highlight: it fades back from there.
    BoardTween row(0);
    row.retarget(1, layoutPickerHighlightAnimation(true), 20);
    const double shown = row.value(20.04);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 1);
    row.retarget(0, layoutPickerHighlightAnimation(true), 20.04);
    EXPECT_EQ(row.value(20.04), shown);
    EXPECT_LT(row.value(20.1), shown);
    EXPECT_EQ(row.value(20.16), 0);
    EXPECT_TRUE(row.isSettled(20.16));
}

TEST(MiniatureAnimationTest, TilesSpringToTheirFramesAndTheirHighlightBlends) {
    const BoardAnimation spring = previewTileFrameMotion(true);
    BoardTweenOf<Rect> frame(Rect(0, 0, 40, 30));
    frame.retarget(Rect(100, 50, 60, 30), spring, 5);
    EXPECT_EQ(frame.value(5), Rect(0, 0, 40, 30));
    const Rect early = frame.value(5.05);
    EXPECT_GT(early.origin.x, 0);
    EXPECT_LT(early.origin.x, 100);
    EXPECT_EQ(frame.value(5 + spring.seconds), Rect(100, 50, 60, 30));
    // A drag or reduced motion places the tile at once, also from the middle of a spring.
    frame.retarget(Rect(0, 0, 40, 30), spring, 10);
    frame.retarget(Rect(20, 20, 40, 30), previewTileFrameMotion(false), 10.05);
    EXPECT_EQ(frame.value(10.05), Rect(20, 20, 40, 30));

    // The highlight's ends are the plain and the highlighted looks; half-way lies between them.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        EXPECT_EQ(previewTileLookAt(dark, false, 0), previewTileLook(dark, false, false));
        EXPECT_EQ(previewTileLookAt(dark, false, 1), previewTileLook(dark, false, true));
        const auto half = previewTileLookAt(dark, false, 0.5);
        EXPECT_NEAR(half.highlightOpacity, 0.03, 1e-9);
        EXPECT_NEAR(half.outlineOpacity, (0.38 + (dark ? 0.16 : 0.18)) / 2, 1e-9);
    }
    EXPECT_EQ(previewTileLookAt(false, false, -0.2).highlightOpacity, 0)
        << "a spring's undershoot adds no fill";
}

TEST(SettingsSurfaceAnimationTest, EachChangeTakesTheCurveOfWhatCausedIt) {
    const SettingsControlState rest{};
    const auto with = [](auto change) {
        SettingsControlState state{};
        change(state);
        return state;
    };
    const auto hovered = with([](auto& s) { s.hovered = true; });
    const auto pressed = with([](auto& s) { s.hovered = s.pressed = true; });
    const auto disabled = with([](auto& s) { s.enabled = false; });
    const auto disabledHovered = with([](auto& s) {
        s.enabled = false;
        s.hovered = true;
    });
    const auto reducedHovered = with([](auto& s) { s.reduceMotion = s.hovered = true; });
    const auto reduced = with([](auto& s) { s.reduceMotion = true; });
    const auto dark = with([](auto& s) { s.scheme = SettingsColorScheme::dark; });
    struct Case {
        std::string what;
        SettingsSurfaceChange change;
        bool animatesSelection;
        BoardAnimation expected;
    };
    const std::vector<Case> cases{
        {"hover", {rest, hovered}, false, BoardAnimation::springy(0.28, 0.8)},
        {"leave", {hovered, rest}, false, BoardAnimation::springy(0.28, 0.8)},
        {"press", {hovered, pressed}, false, BoardAnimation::springy(0.24, 0.75)},
        {"release", {pressed, hovered}, false, BoardAnimation::springy(0.24, 0.75)},
        {"reduced hover", {reduced, reducedHovered}, false, BoardAnimation::easeOut(0.12)},
        {"disabled", {hovered, disabled}, false, BoardAnimation::easeInOut(0.2)},
        {"a disabled control sees no hover", {disabled, disabledHovered}, false, BoardAnimation::none()},
        {"selection of a selection surface", {rest, rest, false, true}, true, BoardAnimation::easeOut(0.15)},
        {"selection of a sidebar row", {rest, rest, false, true}, false, BoardAnimation::none()},
        {"enabled wins over the selection",
         {disabled, rest, false, true},
         true,
         BoardAnimation::easeInOut(0.2)},
        {"scheme", {rest, dark}, false, BoardAnimation::none()},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(settingsSurfaceAnimation(test.change, test.animatesSelection), test.expected) << test.what;
    }
}

TEST(SettingsSurfaceAnimationTest, ASurfaceBlendsItsColoursAndRetargetsFromWhatIsShown) {
    const SettingsSurfacePaint rest{{0.92, 0.92, 0.92, 1}, {0, 0, 0, 0.07}, {0, 0, 0, 0}, 1, 1};
    const SettingsSurfacePaint pressed{{0.8, 0.8, 0.8, 1}, {0, 0, 0, 0.07}, {0, 0, 0, 0}, 1, 0.98};
    const SettingsSurfacePaint disabled{{0.92, 0.92, 0.92, 1}, {0, 0, 0, 0.07}, {0, 0, 0, 0}, 0.45, 1};
    BoardTweenOf<SettingsSurfacePaint> surface(rest);

    // Disabled at t = 0: the opacity eases in and out to 0.45, half-way at 0.1 s.
    surface.retarget(disabled, settingsEnabledAnimation(), 0);
    EXPECT_NEAR(surface.value(0.1).opacity, (1 + 0.45) / 2, 1e-6);
    EXPECT_EQ(surface.value(0.2), disabled);

    // A press springs the fill darker and the scale down; a release half-way starts from what is shown.
    surface = BoardTweenOf<SettingsSurfacePaint>(rest);
    surface.retarget(pressed, settingsPressAnimation(false), 1);
    const SettingsSurfacePaint shown = surface.value(1.05);
    EXPECT_LT(shown.fill.red, 0.92);
    EXPECT_LT(shown.scale, 1);
    surface.retarget(rest, settingsPressAnimation(false), 1.05);
    EXPECT_EQ(surface.value(1.05), shown);
    EXPECT_EQ(surface.value(1.05 + settingsPressAnimation(false).seconds), rest);

    // Reduced motion: the colour eases out over 0.12 s; the scale has nothing to change.
    surface = BoardTweenOf<SettingsSurfacePaint>(rest);
    SettingsSurfacePaint reducedPress = pressed;
    reducedPress.scale = 1;
    surface.retarget(reducedPress, settingsPressAnimation(true), 2);
    EXPECT_EQ(surface.value(2.06).scale, 1);
    EXPECT_GT(surface.value(2.06).fill.red, 0.8);
    EXPECT_EQ(surface.value(2.12), reducedPress);
}

}  // namespace
}  // namespace quorvane
