/*
 * Maps the state of a settings control to the look of its surface: fill, border, shadow, opacity
 * and scale. The look functions are pure and start from the defaults of SettingsSurfaceLook, so
 * whatever a branch leaves unset keeps its default, such as a clear border. Separate functions
 * pick the animation between two states and blend two resolved surfaces while it runs.
 */
#include "ui/models/SettingsControlLook.h"

namespace quorvane {

namespace {

double opacityFor(const SettingsControlState& state) {
    return state.enabled ? 1.0 : settingsDisabledOpacity;
}

// Pressed, hovered and rest colours of a table row.
SettingsColor byInteraction(const SettingsControlState& state, SettingsColor pressed, SettingsColor hovered,
                            SettingsColor rest) {
    // Pressed is tested first because a control under the pointer is usually hovered as well. A
    // disabled control gets the rest colour, since both tests require it to be enabled.
    if (state.isPressed()) return pressed;
    if (state.isHovered()) return hovered;
    return rest;
}

}  // namespace

SettingsSurfaceLook settingsButtonLook(const SettingsControlState& state, bool prominent, bool destructive) {
    SettingsSurfaceLook look;
    // Only a button that is both prominent and destructive gets a red fill. A destructive one that
    // is not prominent uses the ordinary fills and shows red through its text in
    // settingsButtonMetrics().
    if (prominent && destructive) {
        look.fill = byInteraction(state, SettingsColor::systemRed(0.7), SettingsColor::systemRed(0.88),
                                  SettingsColor::systemRed(1));
    } else if (prominent) {
        look.fill = byInteraction(state, SettingsColor::primary(0.6), SettingsColor::primary(0.8),
                                  SettingsColor::primary(1));
    } else if (!state.isDark()) {
        // Light fills are opaque greys that darken on interaction, 0.92 to 0.86 to 0.8; the dark
        // ones below are tints of the text colour that grow stronger, 0.1 to 0.15 to 0.22.
        look.fill = byInteraction(state, SettingsColor::white(0.8), SettingsColor::white(0.86),
                                  SettingsColor::white(0.92));
    } else {
        look.fill = byInteraction(state, SettingsColor::primary(0.22), SettingsColor::primary(0.15),
                                  SettingsColor::primary(0.1));
    }
    // Increased contrast comes first, so it gives even a prominent button a border; otherwise a
    // prominent button has none.
    if (state.increasedContrast) {
        look.border = state.isDark() ? SettingsColor::primary(0.6) : SettingsColor::black(0.45);
    } else if (!prominent) {
        look.border = SettingsColor::primary(state.isDark() ? 0.1 : 0.07);
    }
    // The shadow depends on the enabled flag itself, so disabling a prominent button removes it as
    // well as fading the control.
    if (prominent && state.enabled)
        look.shadow = SettingsShadow{SettingsColor::black(state.isDark() ? 0.3 : 0.14), 2, 0, 1};
    look.opacity = opacityFor(state);
    // With reduced motion the press shows through the fill alone.
    look.scale = state.isPressed() && !state.reduceMotion ? 0.98 : 1.0;
    return look;
}

SettingsButtonMetrics settingsButtonMetrics(SettingsControlSize size, bool prominent, bool destructive) {
    // Regular size is neither compact nor large and takes the last value of each choice: padding
    // 12 and minimum height 32. Large sizes change padding and height but keep the font at 13.
    const bool compact = size == SettingsControlSize::mini || size == SettingsControlSize::small;
    const bool large = size == SettingsControlSize::large || size == SettingsControlSize::extraLarge;
    SettingsButtonMetrics metrics;
    metrics.fontSize = compact ? 11 : 13;
    metrics.semibold = prominent;
    metrics.horizontalPadding = compact ? 9 : large ? 15 : 12;
    metrics.minimumHeight = compact ? 24 : large ? 36 : 32;
    // A prominent fill is the primary text colour itself, so its label takes the window background
    // colour to stand out; on the red fill it is white.
    if (prominent)
        metrics.text = destructive ? SettingsColor::white(1) : SettingsColor::windowBackground();
    else
        metrics.text = destructive ? SettingsColor::systemRed(1) : SettingsColor::primary(1);
    return metrics;
}

SettingsSurfaceLook settingsSidebarButtonLook(const SettingsControlState& state, bool selected) {
    SettingsSurfaceLook look;
    if (!state.isDark()) {
        // In the light scheme a selected row has its own three greys, while an unselected one is
        // clear at rest.
        look.fill = selected ? byInteraction(state, SettingsColor::white(0.74), SettingsColor::white(0.78),
                                             SettingsColor::white(0.82))
                             : byInteraction(state, SettingsColor::white(0.8), SettingsColor::white(0.86),
                                             SettingsColor::clear());
    } else {
        // In the dark scheme pressed and hovered fills ignore the selection; only the rest colour
        // differs, and the border below tells a selected row apart.
        look.fill = byInteraction(state, SettingsColor::primary(0.18), SettingsColor::primary(0.12),
                                  selected ? SettingsColor::primary(0.07) : SettingsColor::clear());
    }
    if (selected) look.border = SettingsColor::primary(0.22);
    look.opacity = opacityFor(state);
    return look;
}

SettingsSurfaceLook settingsIconButtonLook(const SettingsControlState& state) {
    SettingsSurfaceLook look;
    look.circle = true;
    look.cornerRadius = 13;
    // Clear at rest, so the circle appears only under the pointer or a press.
    look.fill = byInteraction(state, SettingsColor::primary(0.16), SettingsColor::primary(0.09),
                              SettingsColor::clear());
    look.opacity = opacityFor(state);
    look.scale = state.isPressed() && !state.reduceMotion ? 0.9 : 1.0;
    return look;
}

SettingsSurfaceLook settingsSelectionLook(const SettingsControlState& state, bool selected,
                                          double cornerRadius, bool isTile, bool isCircle) {
    SettingsSurfaceLook look;
    look.circle = isCircle;
    look.cornerRadius = cornerRadius;
    // Only hovering counts here; a press changes neither fill nor scale.
    const bool hovered = state.isHovered();
    if (!state.isDark()) {
        // Selection outranks the tile style, so a selected tile takes the selected fill. A plain
        // unselected item is clear until hovered.
        if (selected)
            look.fill = hovered ? SettingsColor::white(0.78) : SettingsColor::white(0.82);
        else if (isTile)
            look.fill = hovered ? SettingsColor::white(0.86) : SettingsColor::white(0.92);
        else
            look.fill = hovered ? SettingsColor::white(0.92) : SettingsColor::clear();
    } else {
        if (selected)
            look.fill = hovered ? SettingsColor::primary(0.12) : SettingsColor::primary(0.07);
        else if (isTile)
            look.fill = hovered ? SettingsColor::primary(0.08) : SettingsColor::primary(0.04);
        else
            look.fill = hovered ? SettingsColor::primary(0.08) : SettingsColor::clear();
    }
    // A selected surface keeps its stronger border when hovered; the weaker one marks hovering on
    // unselected items only.
    if (selected)
        look.border = SettingsColor::primary(0.22);
    else if (hovered)
        look.border = SettingsColor::primary(0.12);
    look.opacity = opacityFor(state);
    return look;
}

SettingsSurfaceLook settingsSwitcherTrackLook(SettingsColorScheme scheme) {
    SettingsSurfaceLook look;
    look.cornerRadius = 9;
    look.fill = SettingsColor::primary(0.05);
    look.border = SettingsColor::primary(scheme == SettingsColorScheme::dark ? 0.1 : 0.08);
    return look;
}

SettingsSurfaceLook settingsSwitchSegmentLook(const SettingsControlState& state, bool selected) {
    SettingsSurfaceLook look;
    // The selected segment keeps the default clear fill, so the thumb behind it shows through.
    if (!selected)
        look.fill = byInteraction(state, SettingsColor::primary(0.1), SettingsColor::primary(0.05),
                                  SettingsColor::clear());
    look.opacity = opacityFor(state);
    look.scale = state.isPressed() && !state.reduceMotion ? 0.97 : 1.0;
    return look;
}

// The thumb takes only the scheme, not a control state, so hovering, pressing or disabling a
// segment does not alter it.
SettingsSurfaceLook settingsSwitchThumbLook(SettingsColorScheme scheme) {
    const bool dark = scheme == SettingsColorScheme::dark;
    SettingsSurfaceLook look;
    look.fill = dark ? SettingsColor::primary(0.14) : SettingsColor::white(1);
    look.border = SettingsColor::primary(0.08);
    look.shadow = SettingsShadow{SettingsColor::black(dark ? 0.35 : 0.12), 1.5, 0, 0.5};
    return look;
}

SettingsSurfaceLook settingsTextFieldLook(const SettingsControlState& state, bool focused) {
    SettingsSurfaceLook look;
    look.fill = SettingsColor::textBackground();
    look.borderWidth = focused ? 1.5 : 1;
    // Focus outranks hovering: a focused field keeps its accent border, also thicker, wherever the
    // pointer is.
    if (focused)
        look.border = SettingsColor::accent(0.6);
    else
        look.border = SettingsColor::primary(state.isHovered() ? 0.16 : 0.1);
    look.opacity = opacityFor(state);
    return look;
}

BoardAnimation settingsEnabledAnimation() {
    return BoardAnimation::easeInOut(0.2);
}

// Reduced motion swaps the springy response for a short ease, as in the hover and switcher
// animations below.
BoardAnimation settingsPressAnimation(bool reduceMotion) {
    return reduceMotion ? BoardAnimation::easeOut(0.12) : BoardAnimation::springy(0.24, 0.75);
}

BoardAnimation settingsHoverAnimation(bool reduceMotion) {
    return reduceMotion ? BoardAnimation::easeOut(0.12) : BoardAnimation::springy(0.28, 0.8);
}

BoardAnimation settingsSwitcherSelectionAnimation(bool reduceMotion) {
    return reduceMotion ? BoardAnimation::easeOut(0.12) : BoardAnimation::springy(0.3, 0.82);
}

BoardAnimation settingsSelectionChangeAnimation() {
    return BoardAnimation::easeOut(0.15);
}

// settingsSurfaceAnimation() uses the selection animation for focus changes too. Both are equal
// now, so a change here alone would not reach it.
BoardAnimation settingsFocusAnimation() {
    return BoardAnimation::easeOut(0.15);
}

BoardAnimation settingsSurfaceAnimation(const SettingsSurfaceChange& change, bool animatesSelection) {
    const SettingsControlState& before = change.before;
    const SettingsControlState& after = change.after;
    // The setting is read from the new state, so a change of it applies at once.
    const bool reduceMotion = after.reduceMotion;
    // Tested first because disabling a control also ends its press and hover. A hovered button
    // that becomes disabled would otherwise move with the hover animation.
    if (before.enabled != after.enabled) return settingsEnabledAnimation();
    // Without animatesSelection a changed selection is passed over, and a press or hover that
    // changed at the same time still animates.
    if (animatesSelection && change.selectedBefore != change.selectedAfter)
        return settingsSelectionChangeAnimation();
    if (before.isPressed() != after.isPressed()) return settingsPressAnimation(reduceMotion);
    if (before.isHovered() != after.isHovered()) return settingsHoverAnimation(reduceMotion);
    return BoardAnimation::none();
}

SettingsSurfacePaint interpolate(const SettingsSurfacePaint& from, const SettingsSurfacePaint& to,
                                 double progress) {
    // The inner calls resolve by argument type to the overloads for colours and numbers, not back
    // to this one. Border width, corner radius and shadow offsets are not part of a paint, so they
    // are not blended.
    return {interpolate(from.fill, to.fill, progress), interpolate(from.border, to.border, progress),
            interpolate(from.shadow, to.shadow, progress), interpolate(from.opacity, to.opacity, progress),
            interpolate(from.scale, to.scale, progress)};
}

}  // namespace quorvane
