/*
 * Keeps the texts of every settings page in one constant table, from which each accessor reads a
 * single field. The returned views point at string literals, so they stay valid for the whole run.
 */
#include "ui/models/SettingsTab.h"

#include <array>

namespace quorvane {
namespace {

struct TabTexts {
    std::string_view title;
    std::string_view subtitle;
    std::string_view keywords;
    std::optional<std::string_view> symbol;
};

// The rows must follow the order of the SettingsTab enumerators, because the enumerator's value is
// the index. A row missing from the initializer would still compile and give empty texts. Keyword
// literals continued on another line end in a space so that the joined words stay apart.
constexpr std::array<TabTexts, 5> kTabs{{
    {"General", "Make Quorvane part of your everyday workflow.",
     "version build about update download theme appearance light dark notchboard pause taskbar tray "
     "animations onboarding setup welcome tutorial privacy permissions accessibility login displays monitor "
     "reconnect restore saved setups preferred fallback identity",
     "gearshape"},
    {"Projects", "Give each part of your day a space of its own.",
     "name symbol color shortcut keyboard order delete", "square.grid.2x2"},
    {"Window layouts", "Arrange your windows for the way you work.",
     "spacing gaps size main app floating grid split focus", std::nullopt},
    {"App rules", "Automatically send an app\u2019s windows to a project.",
     "automatic assignment routing application", "arrow.triangle.branch"},
    {"Diagnostics", "Inspect window management, recovery, and save status.",
     "scan observation recovery export save errors health", "stethoscope"},
}};

const TabTexts& textsOf(SettingsTab tab) {
    // The index is not range-checked; `layouts` has the value 2 and so reads the third row.
    return kTabs[static_cast<std::size_t>(tab)];
}

}  // namespace

std::string_view title(SettingsTab tab) {
    return textsOf(tab).title;
}
std::string_view subtitle(SettingsTab tab) {
    return textsOf(tab).subtitle;
}
std::string_view searchKeywords(SettingsTab tab) {
    return textsOf(tab).keywords;
}
std::optional<std::string_view> symbolName(SettingsTab tab) {
    return textsOf(tab).symbol;
}

}  // namespace quorvane
