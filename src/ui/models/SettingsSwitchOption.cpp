/*
 * Describes the segments of the appearance and dock visibility switchers and computes arrow-key
 * moves between options. Each overload compares its option with the selection once and uses the
 * result for both the icon and the segment, so the two agree. Stepping works on indexes alone and
 * knows nothing of the option types.
 */
#include "ui/models/SettingsSwitchOption.h"

namespace quorvane {

SettingsSwitchSegment settingsSwitchSegment(AppearancePreference option, AppearancePreference selection) {
    const bool selected = option == selection;
    switch (option) {
        case AppearancePreference::system:
            return {"System",
                    "Follow this computer’s appearance",
                    {"circle.dotted", "circle.lefthalf.filled", selected, "circle.lefthalf.filled", 90,
                     SettingsIconGesture::system},
                    selected};
        case AppearancePreference::light:
            return {"Light",
                    "Always use the light appearance",
                    {"sun.max", "sun.max.fill", selected, "sun.max.fill", 90, SettingsIconGesture::sun},
                    selected};
        // Leaves the switch for the return below, so every path returns a segment.
        case AppearancePreference::dark:
            break;
    }
    return {"Dark",
            "Always use the dark appearance",
            {"moon", "moon.fill", selected, "moon.fill", 90, SettingsIconGesture::moon},
            selected};
}

SettingsSwitchSegment settingsSwitchSegment(DockVisibilityPreference option,
                                            DockVisibilityPreference selection) {
    const bool selected = option == selection;
    // Both symbols are the same and there is no hover symbol or rotation, so selection does not
    // change which symbol is shown.
    if (option == DockVisibilityPreference::menuBarOnly)
        return {
            "Tray Only",
            "Show Quorvane only in the tray",
            {"menubar.rectangle", "menubar.rectangle", selected, std::nullopt, 0, SettingsIconGesture::dock},
            selected};
    return {"Tray and Taskbar",
            "Show Quorvane in the tray and the taskbar",
            {"menubar.dock.rectangle", "menubar.dock.rectangle", selected, std::nullopt, 0,
             SettingsIconGesture::dock},
            selected};
}

std::optional<std::size_t> settingsSwitcherStep(std::size_t optionCount, std::optional<std::size_t> current,
                                                int step) {
    // Also covers an option count of zero, since no index is below it.
    if (!current || *current >= optionCount) return std::nullopt;
    // Only the sign of `step` counts. With three options, index 1 steps to 0 or 2, while 0 to the
    // left and 2 to the right give none; testing for 0 first keeps the unsigned index from
    // wrapping.
    if (step < 0) return *current == 0 ? std::nullopt : std::optional<std::size_t>(*current - 1);
    if (step > 0)
        return *current + 1 >= optionCount ? std::nullopt : std::optional<std::size_t>(*current + 1);
    return std::nullopt;
}

}  // namespace quorvane
