/*
 * Keeps three settings in the user defaults and supplies a fallback where a stored value is
 * missing or unusable. Setters write straight through and nothing is cached here, so a getter
 * reflects what the defaults return at that moment.
 */
#include "app/AppPreferencesStore.h"

#include <string>

#include "platform/UserDefaultsStoring.h"

namespace quorvane {

namespace {

constexpr std::string_view pausedKey = "automationIsPaused";
constexpr std::string_view notchboardKey = "notchboardEnabled";
constexpr std::string_view dockKey = "dockVisibility";

}  // namespace

// The view points at a string literal and so stays valid for the whole run.
std::string_view rawValue(DockVisibilityPreference preference) {
    return preference == DockVisibilityPreference::menuBarAndDock ? "menuBarAndDock" : "menuBarOnly";
}

// Matches exactly, including case. Unknown text gives nullopt, whereas dockVisibility() below
// turns it into menuBarOnly.
std::optional<DockVisibilityPreference> dockVisibilityFromRawValue(std::string_view raw) {
    if (raw == "menuBarOnly") return DockVisibilityPreference::menuBarOnly;
    if (raw == "menuBarAndDock") return DockVisibilityPreference::menuBarAndDock;
    return std::nullopt;
}

bool AppPreferencesStore::automationIsPaused() const {
    return defaults_.boolForKey(pausedKey);
}

void AppPreferencesStore::setAutomationIsPaused(bool paused) {
    defaults_.setBool(pausedKey, paused);
}

bool AppPreferencesStore::notchboardEnabled() const {
    // Read as a raw object so that a missing value, which means true, can be told from a stored
    // false.
    const auto stored = defaults_.object(notchboardKey);
    if (!stored) return true;
    if (stored->is_boolean()) return stored->get<bool>();
    // A stored 0 or 1 is the Boolean it stands for; anything else is not a Boolean.
    if (stored->is_number()) return stored->get<double>() != 0;
    // A stored string such as "false" ends up here and counts as true.
    return true;
}

void AppPreferencesStore::setNotchboardEnabled(bool enabled) {
    defaults_.setBool(notchboardKey, enabled);
}

DockVisibilityPreference AppPreferencesStore::dockVisibility() const {
    const auto stored = defaults_.stringForKey(dockKey);
    return stored && *stored == "menuBarAndDock" ? DockVisibilityPreference::menuBarAndDock
                                                 : DockVisibilityPreference::menuBarOnly;
}

void AppPreferencesStore::setDockVisibility(DockVisibilityPreference preference) {
    defaults_.setString(dockKey, std::string(rawValue(preference)));
}

}  // namespace quorvane
