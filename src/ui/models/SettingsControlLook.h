#pragma once

#include <optional>

#include "ui/models/BoardMotion.h"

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
BoardAnimation settingsEnabledAnimation();
BoardAnimation settingsPressAnimation(bool reduceMotion);
BoardAnimation settingsHoverAnimation(bool reduceMotion);
BoardAnimation settingsSwitcherSelectionAnimation(bool reduceMotion);
BoardAnimation settingsSelectionChangeAnimation();
BoardAnimation settingsFocusAnimation();

// What changed between two states of a control, as far as its surface's animation is concerned.
struct SettingsSurfaceChange {
    SettingsControlState before;
    SettingsControlState after;
    // The selection of a selection surface, or the focus of a text field.
    bool selectedBefore = false;
    bool selectedAfter = false;
};

// How a surface moves to its new look: a change of the enabled state eases in and out, else a change of
// the selection or focus eases out, else a press, else a hover follows its response; any other change
// (scheme, contrast, size, a sidebar row's selection) lands at once. `animatesSelection`: whether the
// control animates its selection (selection surfaces) or focus (text fields).
BoardAnimation settingsSurfaceAnimation(const SettingsSurfaceChange& change, bool animatesSelection);

// A surface as drawn, its colours resolved, so that one look can be blended into the next while the
// change animates. A look without a shadow has a clear one.
struct SettingsSurfacePaint {
    BoardColor fill{0, 0, 0, 0};
    BoardColor border{0, 0, 0, 0};
    BoardColor shadow{0, 0, 0, 0};
    double opacity = 1;
    double scale = 1;

    friend bool operator==(const SettingsSurfacePaint&, const SettingsSurfacePaint&) = default;
};

SettingsSurfacePaint interpolate(const SettingsSurfacePaint& from, const SettingsSurfacePaint& to,
                                 double progress);

}  // namespace quorvane
