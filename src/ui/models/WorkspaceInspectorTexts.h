#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/AccessibilityPermissionController.h"

// What the workspace inspector's header, cards, scan panel and section titles say, from plain inputs.
namespace quorvane {

struct ProjectSwitchResult;
struct VirtualProject;
struct GlobalShortcutDiagnostic;

namespace inspector_text {

inline constexpr const char* pageTitle = "Window inspection";
inline constexpr const char* pageSubtitle =
    "Assign each ordinary window to one project, then switch between projects. Quorvane minimizes inactive "
    "assigned windows and restores the selected project’s windows.";
inline constexpr const char* projectsTitle = "Projects";
inline constexpr const char* projectsSubtitle =
    "Choose the active project or use the project menu in the window table.";
inline constexpr const char* switchingProgressLabel = "Switching projects";
inline constexpr const char* accessibleWindowsTitle = "Accessible windows";
inline constexpr const char* scanButtonTitle = "Scan windows";
inline constexpr const char* scanButtonSymbol = "arrow.clockwise";
inline constexpr const char* observationSymbol = "dot.radiowaves.left.and.right";
inline constexpr const char* emptyWindowsTitle = "No manageable windows scanned";
inline constexpr const char* emptyWindowsSymbol = "macwindow";
inline constexpr const char* checkAgainTitle = "Check again";

}  // namespace inspector_text

// ---- Accessibility card ----
struct AccessibilityCardContent {
    std::string symbolName;
    bool symbolIsGreen = false;  // else orange
    std::string title;
    std::string detail;
    friend bool operator==(const AccessibilityCardContent&, const AccessibilityCardContent&) = default;
};
// The window manager card; a found window manager is named by `windowManagerName` when it has one.
AccessibilityCardContent accessibilityCardContent(AccessibilityPermissionController::Status status,
                                                  const std::optional<std::string>& windowManagerName = {});

inline constexpr std::string_view noTrayText =
    "No tray is running, so Quorvane has no tray icon and lists its windows in the taskbar until a tray "
    "starts. Switch projects with their shortcuts, and start Quorvane again to open the board.";

// The warnings under the window manager card: what the running window manager lacks and what will not
// work for it, then whether a tray is missing; none when nothing is missing.
std::vector<std::string> windowManagerCardNotes(const AccessibilityPermissionController& permission,
                                                bool trayHostPresent);

// ---- Project switching card ----
struct ShortcutStatus {
    std::string text;
    std::string symbolName;
    bool isWarning = false;  // orange, else secondary
    friend bool operator==(const ShortcutStatus&, const ShortcutStatus&) = default;
};
// `waylandSession`: the shortcuts fire only while an X11 window has the focus, so none is called active.
ShortcutStatus shortcutStatus(bool accessibilityTrusted, const std::vector<VirtualProject>& projects,
                              std::size_t registrationCount, std::size_t diagnosticCount,
                              bool waylandSession = false);
// "<project> <chord>: <failure message>".
std::string shortcutDiagnosticText(const GlobalShortcutDiagnostic& diagnostic);
// ", no global shortcut" or ", " and the chord.
std::string shortcutAccessibilitySuffix(const VirtualProject& project);
std::string switchButtonAccessibilityLabel(const VirtualProject& project, bool isActive);

// The one-line text of a switch, projects named from `projects` (or by their ID when gone).
std::string switchResultText(const ProjectSwitchResult& result, const std::vector<VirtualProject>& projects);
// Failures counted or a failed focus step.
bool switchHadProblems(const ProjectSwitchResult& result);
struct SwitchResultLine {
    std::string text;
    std::string symbolName;
    bool isWarning = false;
    friend bool operator==(const SwitchResultLine&, const SwitchResultLine&) = default;
};
SwitchResultLine switchResultLine(const ProjectSwitchResult& result,
                                  const std::vector<VirtualProject>& projects);

// ---- Window scan panel ----
struct ScanSummaryInputs {
    bool hasScanned = false;
    std::size_t managedWindows = 0;
    std::size_t visibleWindows = 0;
    int applicationsScanned = 0;
    int filteredWindows = 0;
    std::size_t issues = 0;
    double elapsedMilliseconds = 0;
};
std::string scanSummaryText(const ScanSummaryInputs& inputs);
std::string displayCountText(std::size_t displays);
std::string observationSummaryText(std::int64_t observed, std::int64_t usingActivationFallback);
std::string emptyWindowListText(bool accessibilityTrusted, bool hasScanned);

// ---- Collapsible section titles ----
std::string projectSwitchesTitle(std::size_t count);
std::string discoveryDiagnosticsTitle(std::size_t count);
std::string controlOperationsTitle(std::size_t count);
std::string observationLogTitle(std::size_t events, std::size_t issues);

}  // namespace quorvane
