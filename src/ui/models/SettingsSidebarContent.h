#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/models/SettingsTab.h"

namespace quorvane {

struct SettingsSidebarRow {
    SettingsTab tab = SettingsTab::general;
    std::string title;
    // None for `layouts`, whose row draws the split layout icon.
    std::optional<std::string> symbol;
    bool isSelected = false;

    friend bool operator==(const SettingsSidebarRow&, const SettingsSidebarRow&) = default;
};

struct SettingsSidebarSection {
    std::optional<std::string> title;
    std::vector<SettingsSidebarRow> rows;

    friend bool operator==(const SettingsSidebarSection&, const SettingsSidebarSection&) = default;
};

// What the sidebar lists for a query (as typed) and the current page.
struct SettingsSidebarContent {
    std::optional<SettingsSidebarSection> main;    // "Settings": general, projects, layouts, rules
    std::optional<SettingsSidebarSection> footer;  // diagnostics
    bool showsNoMatches = false;                   // "No matching settings"
    bool showsClearButton = false;

    friend bool operator==(const SettingsSidebarContent&, const SettingsSidebarContent&) = default;
};

// The page's title, subtitle and keywords joined by single spaces contain the trimmed query.
bool tabMatchesSearch(SettingsTab tab, std::string_view query);

// The section's rows that pass the query (all while the query is empty); none when the query is active
// and no page of the section matches.
std::optional<SettingsSidebarSection> settingsSidebarSection(std::optional<std::string> title,
                                                             const std::vector<SettingsTab>& tabs,
                                                             std::string_view query, SettingsTab current);

SettingsSidebarContent settingsSidebarContent(std::string_view query, SettingsTab current);

}  // namespace quorvane
