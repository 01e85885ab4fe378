/*
 * Builds the sidebar by filtering two fixed lists of pages with the same query. Each page's texts
 * are joined into one string and handed to the collator search, and a section left without rows
 * disappears while a query is active.
 */
#include "ui/models/SettingsSidebarContent.h"

#include "ui/models/SettingsSearchMatching.h"

namespace quorvane {

bool tabMatchesSearch(SettingsTab tab, std::string_view query) {
    // The spaces keep the last word of one text from running into the first word of the next.
    std::string text(title(tab));
    text += ' ';
    text += subtitle(tab);
    text += ' ';
    text += searchKeywords(tab);
    return settingsSearchContains(text, query);
}

std::optional<SettingsSidebarSection> settingsSidebarSection(std::optional<std::string> sectionTitle,
                                                             const std::vector<SettingsTab>& tabs,
                                                             std::string_view query, SettingsTab current) {
    // Tests the query untrimmed: a single space counts as active but trims to an empty needle, so
    // no page passes and the section is dropped.
    const bool active = !query.empty();
    SettingsSidebarSection section{std::move(sectionTitle), {}};
    for (const SettingsTab tab : tabs) {
        if (active && !tabMatchesSearch(tab, query)) continue;
        std::optional<std::string> symbol;
        if (const auto name = symbolName(tab)) symbol = std::string(*name);
        section.rows.push_back({tab, std::string(title(tab)), std::move(symbol), tab == current});
    }
    // Without a query the section is returned even if `tabs` is empty.
    if (active && section.rows.empty()) return std::nullopt;
    return section;
}

SettingsSidebarContent settingsSidebarContent(std::string_view query, SettingsTab current) {
    SettingsSidebarContent content;
    content.main = settingsSidebarSection(
        "Settings", {SettingsTab::general, SettingsTab::projects, SettingsTab::layouts, SettingsTab::rules},
        query, current);
    content.footer = settingsSidebarSection(std::nullopt, {SettingsTab::diagnostics}, query, current);
    content.showsClearButton = !query.empty();
    // The two sections hold every page, so no section means no page matches.
    content.showsNoMatches = !query.empty() && !content.main && !content.footer;
    return content;
}

}  // namespace quorvane
