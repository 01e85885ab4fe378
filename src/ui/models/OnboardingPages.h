#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/ShortcutChord.h"

namespace quorvane {

// The fixed texts of the setup window's step bodies and the little each body computes. Pure.
namespace onboarding {

// ---- Welcome ----

enum class FeatureIcon { freeformPreset, splitPreset, keyboard };

struct FeatureRow {
    FeatureIcon icon;
    std::string_view title;
    std::string_view detail;
};

inline constexpr std::array<FeatureRow, 3> welcomeRows{{
    {FeatureIcon::freeformPreset, "One project at a time",
     "Keep the windows you need together. Put the rest out of the way."},
    {FeatureIcon::splitPreset, "Room for your own workflow",
     "Keep your layout or let Quorvane arrange your windows."},
    // The status item lives in the desktop's tray here.
    {FeatureIcon::keyboard, "A shortcut to focus", "Move between projects from your keyboard or the tray."},
}};

// ---- Privacy ----

struct SymbolLine {
    std::string_view symbolName;
    std::string_view text;
};

inline constexpr std::array<SymbolLine, 2> privacyLines{{
    {"checkmark.shield", "Nothing to grant: window images need no permission"},
    {"hand.raised",
     "No analytics. If Quorvane quits unexpectedly, you can read a crash report before choosing to send it."},
}};

// ---- Accessibility ----

inline constexpr std::string_view accessReadyText = "You’re ready to continue";
// A window manager runs, but it lacks something Quorvane needs; the lines that follow say what.
inline constexpr std::string_view accessLimitedText = "You can continue, but not everything will work";
// Nothing is granted in a list here: the trust is a running window manager, noticed by itself.
inline constexpr std::string_view accessUpdatesText = "Your access status updates automatically.";

// ---- Demonstration ----

inline constexpr std::string_view previewPickerLabel = "Preview project";
inline constexpr std::array<std::string_view, 2> sampleProjectNames{"School", "Personal"};
inline constexpr std::string_view demonstrationText =
    "When you switch, Quorvane puts the current project away and brings the next one back.";

// ---- Projects ----

inline constexpr std::string_view customizeProjectsTitle = "Customize projects & shortcuts…";
inline constexpr std::string_view projectsCaption =
    "Add or rename projects and set their shortcuts in Settings. You can also switch from the tray.";

// The chord's display text, or "Not set".
std::string shortcutBadgeText(const std::optional<ShortcutChord>& shortcut);

// ---- Applications ----

inline constexpr std::string_view openApplicationsTitle = "Open applications";
inline constexpr std::string_view refreshTitle = "Refresh";
inline constexpr std::string_view adoptionNote =
    "Only these windows will be added. Windows assigned to inactive projects may minimize.";
inline constexpr std::string_view assignSelectedTitle = "Assign selected windows";
inline constexpr std::string_view manageRulesTitle = "Manage automatic app rules…";

}  // namespace onboarding
}  // namespace quorvane
