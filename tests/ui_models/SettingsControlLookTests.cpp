#include <gtest/gtest.h>

#include "ui/models/SettingsControlLook.h"
#include "ui/models/SettingsSwitchOption.h"

namespace quorvane {
namespace {

using C = SettingsColor;

SettingsControlState stateOf(SettingsColorScheme scheme, bool pressed, bool hovered, bool enabled = true) {
    SettingsControlState state;
    state.scheme = scheme;
    state.pressed = pressed;
    state.hovered = hovered;
    state.enabled = enabled;
    return state;
}

constexpr auto light = SettingsColorScheme::light;
constexpr auto dark = SettingsColorScheme::dark;

TEST(SettingsButtonLook, FillsFollowProminenceRoleSchemeAndInteraction) {
    struct Case {
        bool prominent, destructive;
        SettingsColorScheme scheme;
        C pressed, hovered, rest;
    };
    const Case cases[] = {
        {true, true, light, C::systemRed(0.7), C::systemRed(0.88), C::systemRed(1)},
        {true, true, dark, C::systemRed(0.7), C::systemRed(0.88), C::systemRed(1)},
        {true, false, light, C::primary(0.6), C::primary(0.8), C::primary(1)},
        {false, false, light, C::white(0.8), C::white(0.86), C::white(0.92)},
        {false, true, light, C::white(0.8), C::white(0.86), C::white(0.92)},
        {false, false, dark, C::primary(0.22), C::primary(0.15), C::primary(0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.prominent << c.destructive << static_cast<int>(c.scheme));
        EXPECT_EQ(settingsButtonLook(stateOf(c.scheme, true, true), c.prominent, c.destructive).fill,
                  c.pressed);
        EXPECT_EQ(settingsButtonLook(stateOf(c.scheme, false, true), c.prominent, c.destructive).fill,
                  c.hovered);
        EXPECT_EQ(settingsButtonLook(stateOf(c.scheme, false, false), c.prominent, c.destructive).fill,
                  c.rest);
    }
}

TEST(SettingsButtonLook, BordersShadowsAndContrast) {
    struct Case {
        bool prominent;
        SettingsColorScheme scheme;
        bool contrast;
        C border;
        std::optional<double> shadowOpacity;
    };
    const Case cases[] = {
        {true, light, false, C::clear(), 0.14},
        {true, dark, false, C::clear(), 0.3},
        {false, light, false, C::primary(0.07), std::nullopt},
        {false, dark, false, C::primary(0.1), std::nullopt},
        {true, light, true, C::black(0.45), 0.14},
        {true, dark, true, C::primary(0.6), 0.3},
        {false, light, true, C::black(0.45), std::nullopt},
        {false, dark, true, C::primary(0.6), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.prominent << static_cast<int>(c.scheme) << c.contrast);
        auto state = stateOf(c.scheme, false, false);
        state.increasedContrast = c.contrast;
        const auto look = settingsButtonLook(state, c.prominent, false);
        EXPECT_EQ(look.border, c.border);
        ASSERT_EQ(look.shadow.has_value(), c.shadowOpacity.has_value());
        if (c.shadowOpacity) {
            EXPECT_EQ(*look.shadow, (SettingsShadow{C::black(*c.shadowOpacity), 2, 0, 1}));
        }
    }
}

TEST(SettingsButtonLook, DisabledControlsDimIgnoreInteractionAndLoseTheShadow) {
    const auto disabled = settingsButtonLook(stateOf(light, true, true, false), true, false);
    EXPECT_EQ(disabled.fill, C::primary(1));  // full fill, no press or hover colour
    EXPECT_EQ(disabled.opacity, 0.45);
    EXPECT_FALSE(disabled.shadow);
    EXPECT_EQ(disabled.scale, 1);
    EXPECT_EQ(settingsIconButtonLook(stateOf(dark, true, true, false)).fill, C::clear());
    EXPECT_EQ(settingsSidebarButtonLook(stateOf(light, false, true, false), false).fill, C::clear());
    EXPECT_EQ(settingsSwitchSegmentLook(stateOf(light, true, true, false), false).opacity, 0.45);
    EXPECT_EQ(settingsTextFieldLook(stateOf(light, false, true, false), false).border, C::primary(0.1));
}

TEST(SettingsButtonLook, PressScalesOnlyWithoutReducedMotion) {
    for (const bool reduce : {false, true}) {
        auto state = stateOf(light, true, true);
        state.reduceMotion = reduce;
        EXPECT_EQ(settingsButtonLook(state, false, false).scale, reduce ? 1 : 0.98);
        EXPECT_EQ(settingsIconButtonLook(state).scale, reduce ? 1 : 0.9);
        EXPECT_EQ(settingsSwitchSegmentLook(state, false).scale, reduce ? 1 : 0.97);
        EXPECT_EQ(settingsSidebarButtonLook(state, true).scale, 1);
        // The colour still changes.
        EXPECT_EQ(settingsIconButtonLook(state).fill, C::primary(0.16));
        EXPECT_EQ(settingsPressAnimation(reduce),
                  reduce ? BoardAnimation::easeOut(0.12) : BoardAnimation::springy(0.24, 0.75));
    }
}

TEST(SettingsButtonMetrics, FontPaddingAndHeightByControlSize) {
    struct Case {
        SettingsControlSize size;
        double font, padding, height;
    };
    const Case cases[] = {{SettingsControlSize::mini, 11, 9, 24},
                          {SettingsControlSize::small, 11, 9, 24},
                          {SettingsControlSize::regular, 13, 12, 32},
                          {SettingsControlSize::large, 13, 15, 36},
                          {SettingsControlSize::extraLarge, 13, 15, 36}};
    for (const Case& c : cases) {
        const auto metrics = settingsButtonMetrics(c.size, false, false);
        EXPECT_EQ(metrics.fontSize, c.font);
        EXPECT_EQ(metrics.horizontalPadding, c.padding);
        EXPECT_EQ(metrics.minimumHeight, c.height);
    }
    EXPECT_EQ(settingsButtonMetrics(SettingsControlSize::regular, true, true).text, C::white(1));
    EXPECT_EQ(settingsButtonMetrics(SettingsControlSize::regular, true, false).text, C::windowBackground());
    EXPECT_EQ(settingsButtonMetrics(SettingsControlSize::regular, false, true).text, C::systemRed(1));
    EXPECT_EQ(settingsButtonMetrics(SettingsControlSize::regular, false, false).text, C::primary(1));
}

TEST(SettingsSelectionLook, UnselectedSurfacesAreClearExceptTiles) {
    for (const auto scheme : {light, dark}) {
        EXPECT_EQ(settingsSidebarButtonLook(stateOf(scheme, false, false), false).fill, C::clear());
        EXPECT_EQ(settingsSelectionLook(stateOf(scheme, false, false), false, 8, false, false).fill,
                  C::clear());
        EXPECT_NE(settingsSelectionLook(stateOf(scheme, false, false), false, 8, true, false).fill,
                  C::clear());
    }
    EXPECT_EQ(settingsSidebarButtonLook(stateOf(light, false, false), true).border, C::primary(0.22));
    EXPECT_EQ(settingsSidebarButtonLook(stateOf(dark, true, true), false).fill, C::primary(0.18));
    const auto hoveredTile = settingsSelectionLook(stateOf(dark, false, true), false, 12, true, true);
    EXPECT_EQ(hoveredTile.fill, C::primary(0.08));
    EXPECT_EQ(hoveredTile.border, C::primary(0.12));
    EXPECT_TRUE(hoveredTile.circle);
    // No pressed state: a press alone changes nothing.
    EXPECT_EQ(settingsSelectionLook(stateOf(light, true, false), true, 8, false, false).fill, C::white(0.82));
}

TEST(SettingsSwitcher, ThumbTrackAndTextFieldTables) {
    EXPECT_EQ(settingsSwitchThumbLook(light).fill, C::white(1));
    EXPECT_EQ(settingsSwitchThumbLook(dark).fill, C::primary(0.14));
    EXPECT_EQ(settingsSwitchThumbLook(dark).shadow->color, C::black(0.35));
    EXPECT_EQ(settingsSwitcherTrackLook(light).border, C::primary(0.08));
    EXPECT_EQ(settingsSwitcherTrackLook(dark).border, C::primary(0.1));
    EXPECT_EQ(settingsSwitchSegmentLook(stateOf(light, false, true), true).fill, C::clear());
    const auto focused = settingsTextFieldLook(stateOf(light, false, true), true);
    EXPECT_EQ(focused.border, C::accent(0.6));
    EXPECT_EQ(focused.borderWidth, 1.5);
    EXPECT_EQ(settingsTextFieldLook(stateOf(light, false, true), false).border, C::primary(0.16));
}

TEST(SettingsSwitcher, ArrowsStepWithoutWrappingAround) {
    struct Case {
        std::optional<std::size_t> current;
        int step;
        std::optional<std::size_t> next;
    };
    const Case cases[] = {
        {0, -1, std::nullopt}, {0, 1, 1}, {2, 1, std::nullopt}, {2, -1, 1}, {std::nullopt, 1, std::nullopt},
        {7, -1, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(settingsSwitcherStep(3, c.current, c.step), c.next);
}

TEST(SettingsSwitcher, DockSegmentsShowTheirSecondSymbolOnlyWhenSelected) {
    const auto segments = settingsSwitchSegments<DockVisibilityPreference>(
        {DockVisibilityPreference::menuBarOnly, DockVisibilityPreference::menuBarAndDock},
        DockVisibilityPreference::menuBarAndDock);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].title, "Tray Only");
    EXPECT_FALSE(segments[0].icon.showsSecond);
    EXPECT_TRUE(segments[1].isSelected);
    EXPECT_TRUE(segments[1].icon.showsSecond);
    EXPECT_EQ(segments[1].help, "Show Quorvane in the tray and the taskbar");

    const auto themes = settingsSwitchSegments<AppearancePreference>(
        {AppearancePreference::system, AppearancePreference::light, AppearancePreference::dark},
        AppearancePreference::light);
    EXPECT_EQ(themes[0].title, "System");
    EXPECT_EQ(themes[0].help, "Follow this computer’s appearance");
    EXPECT_EQ(themes[0].icon, (SettingsSegmentIcon{"circle.dotted", "circle.lefthalf.filled", false,
                                                   "circle.lefthalf.filled", 90, BoardIconGesture::system}));
    EXPECT_TRUE(themes[1].icon.showsSecond);
    EXPECT_EQ(themes[2].title, "Dark");
    EXPECT_EQ(themes[2].icon.gesture, BoardIconGesture::moon);
}

}  // namespace
}  // namespace quorvane
