#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "model/RawValueEnum.h"

namespace quorvane {

// The pages of the settings window, in sidebar order.
enum class SettingsTab { general, projects, layouts, rules, diagnostics };

constexpr RawValueTable<SettingsTab, 5> rawValueTable(std::type_identity<SettingsTab>) {
    return {"SettingsTab",
            {{{SettingsTab::general, "general"},
              {SettingsTab::projects, "projects"},
              {SettingsTab::layouts, "layouts"},
              {SettingsTab::rules, "rules"},
              {SettingsTab::diagnostics, "diagnostics"}}}};
}

std::string_view title(SettingsTab tab);
std::string_view subtitle(SettingsTab tab);
// Lower-case words separated by single spaces.
std::string_view searchKeywords(SettingsTab tab);
// The sidebar symbol; none for `layouts`, whose sidebar row draws the split layout icon instead.
std::optional<std::string_view> symbolName(SettingsTab tab);

}  // namespace quorvane
