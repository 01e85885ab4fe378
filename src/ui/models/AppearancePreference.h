#pragma once

#include <type_traits>

#include "async/Observable.h"
#include "model/RawValueEnum.h"

namespace quorvane {

class UserDefaultsStoring;

// The user's appearance choice for the board, the settings window and the tray: follow the desktop,
// light or dark.
enum class AppearancePreference { system, light, dark };

constexpr RawValueTable<AppearancePreference, 3> rawValueTable(std::type_identity<AppearancePreference>) {
    return {"AppearancePreference",
            {{{AppearancePreference::system, "system"},
              {AppearancePreference::light, "light"},
              {AppearancePreference::dark, "dark"}}}};
}

// Whether a view drawn with `preference` is dark while the desktop asks for dark (`desktopPrefersDark`).
bool isDarkAppearance(AppearancePreference preference, bool desktopPrefersDark);

// The one observable appearance choice, stored in the user defaults under "appearancePreference" as its
// raw value; absent or unknown text reads as `system`. Main thread.
class AppearancePreferenceSetting {
public:
    static constexpr const char* defaultsKey = "appearancePreference";

    explicit AppearancePreferenceSetting(UserDefaultsStoring& defaults);
    AppearancePreferenceSetting(const AppearancePreferenceSetting&) = delete;
    AppearancePreferenceSetting& operator=(const AppearancePreferenceSetting&) = delete;

    const Observable<AppearancePreference>& value() const { return value_; }
    AppearancePreference get() const { return value_.get(); }

    // Stores the choice and tells the observers when it changed.
    void set(AppearancePreference preference);

private:
    UserDefaultsStoring& defaults_;
    Observable<AppearancePreference> value_;
};

}  // namespace quorvane
