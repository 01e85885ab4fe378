#pragma once

#include <optional>

namespace quorvane {

enum class SettingsColorScheme { light, dark };
enum class SettingsControlSize { mini, small, regular, large, extraLarge };

// A colour of the settings kit's tables; the widgets resolve it against the window's palette.
struct SettingsColor {
    enum class Kind {
        clear,
        white,             // an opaque grey of white level `value`
        primary,           // the primary text colour at opacity `value`
        black,             // black at opacity `value`
        systemRed,         // the system red at opacity `value`
        windowBackground,  // the window background colour, opaque
        accent,            // the accent (highlight) colour at opacity `value`
        textBackground,    // the text background colour, opaque
    };

    Kind kind = Kind::clear;
    double value = 0;

    static SettingsColor clear() { return {}; }
    static SettingsColor white(double level) { return {Kind::white, level}; }
    static SettingsColor primary(double opacity) { return {Kind::primary, opacity}; }
    static SettingsColor black(double opacity) { return {Kind::black, opacity}; }
    static SettingsColor systemRed(double opacity) { return {Kind::systemRed, opacity}; }
    static SettingsColor windowBackground() { return {Kind::windowBackground, 1}; }
    static SettingsColor accent(double opacity) { return {Kind::accent, opacity}; }
    static SettingsColor textBackground() { return {Kind::textBackground, 1}; }

    bool isClear() const { return kind == Kind::clear; }

    friend bool operator==(const SettingsColor&, const SettingsColor&) = default;
};

struct SettingsShadow {
    SettingsColor color;
    double radius = 0;
    double offsetX = 0;
    double offsetY = 0;

    friend bool operator==(const SettingsShadow&, const SettingsShadow&) = default;
};

// What a control's surface shows given its state. "pressed" and "hovered" count only while enabled.
struct SettingsControlState {
    SettingsColorScheme scheme = SettingsColorScheme::light;
    bool enabled = true;
    bool pressed = false;
    bool hovered = false;
    bool reduceMotion = false;
    bool increasedContrast = false;
    SettingsControlSize size = SettingsControlSize::regular;

    bool isPressed() const { return pressed && enabled; }
    bool isHovered() const { return hovered && enabled; }
    bool isDark() const { return scheme == SettingsColorScheme::dark; }
};

// One drawn surface: a rounded rectangle (or a circle) with a fill, an inner border, an optional shadow,
// the whole control's opacity and its scale about the centre.
struct SettingsSurfaceLook {
    SettingsColor fill;
    SettingsColor border;  // clear: none
    double borderWidth = 1;
    std::optional<SettingsShadow> shadow;
    double opacity = 1;
    double scale = 1;
    double cornerRadius = 7;
    bool circle = false;

    friend bool operator==(const SettingsSurfaceLook&, const SettingsSurfaceLook&) = default;
};

// The label of a text button.
struct SettingsButtonMetrics {
    double fontSize = 13;
    bool semibold = false;  // else medium
    double horizontalPadding = 12;
    double minimumHeight = 32;
    SettingsColor text;

    friend bool operator==(const SettingsButtonMetrics&, const SettingsButtonMetrics&) = default;
};

struct SettingsAnimation {
    enum class Kind { easeOut, easeInOut, spring };
    Kind kind = Kind::easeOut;
    double duration = 0;  // seconds; the response for a spring
    double dampingFraction = 1;

    friend bool operator==(const SettingsAnimation&, const SettingsAnimation&) = default;
};

// A disabled control is drawn at this opacity.
inline constexpr double settingsDisabledOpacity = 0.45;

SettingsSurfaceLook settingsButtonLook(const SettingsControlState& state, bool prominent, bool destructive);
SettingsButtonMetrics settingsButtonMetrics(SettingsControlSize size, bool prominent, bool destructive);
SettingsSurfaceLook settingsSidebarButtonLook(const SettingsControlState& state, bool selected);
SettingsSurfaceLook settingsIconButtonLook(const SettingsControlState& state);
SettingsSurfaceLook settingsSelectionLook(const SettingsControlState& state, bool selected,
                                          double cornerRadius, bool isTile, bool isCircle);

// The sliding switcher: its track, one segment's own background and the thumb behind the selected one.
SettingsSurfaceLook settingsSwitcherTrackLook(SettingsColorScheme scheme);
SettingsSurfaceLook settingsSwitchSegmentLook(const SettingsControlState& state, bool selected);
SettingsSurfaceLook settingsSwitchThumbLook(SettingsColorScheme scheme);

// The rounded surface around a settings text field.
SettingsSurfaceLook settingsTextFieldLook(const SettingsControlState& state, bool focused);

// Animations of the kit's state changes.
SettingsAnimation settingsEnabledAnimation();
SettingsAnimation settingsPressAnimation(bool reduceMotion);
SettingsAnimation settingsHoverAnimation(bool reduceMotion);
SettingsAnimation settingsSwitcherSelectionAnimation(bool reduceMotion);
SettingsAnimation settingsSelectionChangeAnimation();
SettingsAnimation settingsFocusAnimation();

}  // namespace quorvane
