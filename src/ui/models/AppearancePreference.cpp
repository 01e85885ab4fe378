/*
 * Reads the stored appearance choice at construction, writes it back when it is set, and resolves
 * a choice together with the desktop's preference to dark or light.
 */
#include "ui/models/AppearancePreference.h"

#include <string>

#include "platform/UserDefaultsStoring.h"

namespace quorvane {
namespace {

AppearancePreference readPreference(const UserDefaultsStoring& defaults) {
    const auto raw = defaults.stringForKey(AppearancePreferenceSetting::defaultsKey);
    if (!raw) return AppearancePreference::system;
    return enumFromRawValue<AppearancePreference>(*raw).value_or(AppearancePreference::system);
}

}  // namespace

bool isDarkAppearance(AppearancePreference preference, bool desktopPrefersDark) {
    switch (preference) {
        case AppearancePreference::light:
            return false;
        case AppearancePreference::dark:
            return true;
        case AppearancePreference::system:
            break;
    }
    // For `system` the desktop decides: true gives dark, false light.
    return desktopPrefersDark;
}

AppearancePreferenceSetting::AppearancePreferenceSetting(UserDefaultsStoring& defaults)
    : defaults_(defaults), value_(readPreference(defaults)) {}

void AppearancePreferenceSetting::set(AppearancePreference preference) {
    // Stored before the observable changes, so an observer that reads the defaults finds the new
    // choice.
    defaults_.setString(defaultsKey, std::string(rawValue(preference)));
    value_.set(preference);
}

}  // namespace quorvane
