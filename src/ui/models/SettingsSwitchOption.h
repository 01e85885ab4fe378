#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/AppPreferencesStore.h"
#include "ui/models/AppearancePreference.h"

namespace quorvane {

// The hover gesture a segment icon plays (the board's icon gestures that the switchers use).
enum class SettingsIconGesture { system, sun, moon, dock };

// A segment's icon: two symbols, the second shown while the value is the selection.
struct SettingsSegmentIcon {
    std::string first;
    std::string second;
    bool showsSecond = false;
    std::optional<std::string> firstHoverSymbol;
    double rotation = 0;
    SettingsIconGesture gesture = SettingsIconGesture::system;

    friend bool operator==(const SettingsSegmentIcon&, const SettingsSegmentIcon&) = default;
};

// One segment of a sliding switcher as it shows for the switcher's current selection.
struct SettingsSwitchSegment {
    std::string title;
    std::string help;
    SettingsSegmentIcon icon;
    bool isSelected = false;

    friend bool operator==(const SettingsSwitchSegment&, const SettingsSwitchSegment&) = default;
};

SettingsSwitchSegment settingsSwitchSegment(AppearancePreference option, AppearancePreference selection);
SettingsSwitchSegment settingsSwitchSegment(DockVisibilityPreference option,
                                            DockVisibilityPreference selection);

// The options of a switcher in display order, shown for `selection`.
template <class Option>
std::vector<SettingsSwitchSegment> settingsSwitchSegments(const std::vector<Option>& options,
                                                          Option selection) {
    std::vector<SettingsSwitchSegment> segments;
    for (const Option& option : options) segments.push_back(settingsSwitchSegment(option, selection));
    return segments;
}

// The option an arrow key selects: `step` -1 (left) or +1 (right) from `current`. None at either end
// and when the current selection is not among the options: the selection stays.
std::optional<std::size_t> settingsSwitcherStep(std::size_t optionCount, std::optional<std::size_t> current,
                                                int step);

}  // namespace quorvane
