/*
 * Turns plain values and controller state into the sentences, symbol names and warning flags that
 * the inspector page shows. The functions keep no state, so the same inputs give the same text and
 * the caller must ask again after a change. Those that return a text with a symbol pick both from
 * the same conditions, which keeps wording and colour in step. Counts with a noun go through
 * countText, which gets the singular and the plural form.
 */
#include "ui/models/WorkspaceInspectorTexts.h"

#include <algorithm>

#include "model/CountText.h"
#include "model/LocalizedText.h"
#include "model/VirtualProject.h"
#include "shortcuts/GlobalShortcutRegistrationFailure.h"
#include "workspace/ProjectSwitchResult.h"

namespace quorvane {

namespace {

using Status = AccessibilityPermissionController::Status;

// Plain digits without grouping, for places where no noun follows the number directly.
std::string count(std::size_t value) {
    return std::to_string(value);
}

// The ID stands in when no project matches, since a stored switch result can name a project that
// has since been removed.
std::string projectName(const ProjectID& id, const std::vector<VirtualProject>& projects) {
    const auto found =
        std::find_if(projects.begin(), projects.end(), [&](const VirtualProject& p) { return p.id == id; });
    return found != projects.end() ? found->name : id.rawValue;
}

}  // namespace

// Only the trusted state sets the green flag and uses the window manager's name; the other three
// share one orange symbol and differ in wording. The switch has no default, so compilers that
// check enum switches can report a status added later without a card.
AccessibilityCardContent accessibilityCardContent(Status status,
                                                  const std::optional<std::string>& windowManagerName) {
    // Trust here means an EWMH window manager runs; there is nothing to grant, so the texts name it.
    switch (status) {
        case Status::unknown:
            return {"exclamationmark.shield.fill", false, "Looking for a window manager",
                    "Quorvane is checking whether a window manager is running."};
        case Status::notTrusted:
            return {"exclamationmark.shield.fill", false, "Quorvane needs a window manager",
                    "A window manager that follows the EWMH standard must run so Quorvane can read, move, "
                    "resize, and focus windows."};
        case Status::requested:
            return {"exclamationmark.shield.fill", false, "Waiting for a window manager",
                    "Start a window manager that follows the EWMH standard, then return here. The app checks "
                    "again when it becomes active."};
        case Status::trusted:
            return {"checkmark.shield.fill", true, windowManagerManagingText(windowManagerName),
                    "Quorvane may now inspect and control ordinary windows through the window manager."};
    }
    // Reached only by a value outside the four enumerators; the card then has empty texts and is
    // not green.
    return {};
}

// Shortfalls are asked for only in the trusted state, when there is a running window manager to
// describe. The tray note does not depend on trust, so it can be the only entry.
std::vector<std::string> windowManagerCardNotes(const AccessibilityPermissionController& permission,
                                                bool trayHostPresent) {
    std::vector<std::string> notes;
    if (permission.status().get() == Status::trusted)
        notes = windowManagerShortfalls(permission.windowManagerAbilities(), permission.windowManagerName());
    if (!trayHostPresent) notes.emplace_back(noTrayText);
    return notes;
}

// The cases are tested in order of precedence: no window manager, then all registered under
// Wayland, then the general text. With 3 projects that have a shortcut, 2 registrations and 1
// diagnostic, the text begins "Registered 2 of" and the warning is set.
ShortcutStatus shortcutStatus(bool accessibilityTrusted, const std::vector<VirtualProject>& projects,
                              std::size_t registrationCount, std::size_t diagnosticCount,
                              bool waylandSession) {
    const bool warning = diagnosticCount != 0;
    // The registration counts are not compared here, because shortcuts are off in this state;
    // diagnostics still set the warning flag.
    if (!accessibilityTrusted)
        return {"Global project shortcuts are off until a window manager is managing windows.",
                "keyboard.badge.ellipsis", warning};
    // Only projects that have a shortcut count, so projects without one do not make the
    // registration look incomplete.
    const auto configured = static_cast<std::size_t>(
        std::count_if(projects.begin(), projects.end(), [](const VirtualProject& p) { return p.shortcut; }));
    // Both tests are needed: a matching count with a diagnostic left over must not be reported as
    // complete. With no shortcut configured and none registered, 0 equals 0 and this holds.
    const bool allRegistered = diagnosticCount == 0 && registrationCount == configured;
    // Under Wayland a registered shortcut fires only while an X11 window has the focus: not "active".
    if (allRegistered && waylandSession)
        return {
            "All configured global shortcuts are registered. They work only while an X11 window has the "
            "focus.",
            "keyboard.badge.exclamationmark", true};
    std::string text =
        allRegistered ? "All configured global shortcuts are active."
                      : "Registered " + count(registrationCount) + " of " +
                            countText(configured, "global project shortcut", "global project shortcuts") +
                            ". See the registration diagnostics below.";
    return {std::move(text), warning ? "keyboard.badge.exclamationmark" : "keyboard.badge.checkmark",
            warning};
}

std::string shortcutDiagnosticText(const GlobalShortcutDiagnostic& diagnostic) {
    return diagnostic.projectName + " " + diagnostic.shortcut.displayString() + ": " +
           diagnostic.failure.message();
}

std::string shortcutAccessibilitySuffix(const VirtualProject& project) {
    return project.shortcut ? ", " + project.shortcut->displayString() : ", no global shortcut";
}

// The suffix begins with its own comma, so no separator is added here. An active project named
// Work without a shortcut reads "Work, active project, no global shortcut".
std::string switchButtonAccessibilityLabel(const VirtualProject& project, bool isActive) {
    return isActive ? project.name + ", active project" + shortcutAccessibilitySuffix(project)
                    : "Switch to " + project.name + shortcutAccessibilitySuffix(project);
}

// A switch that acted on no window takes the first return, which leaves out the time, the failure
// count and any reason for keeping windows. Otherwise the sentence is built in pieces and ends in
// " ms." or in the failure count, and a reason for keeping windows follows as a sentence of its
// own.
std::string switchResultText(const ProjectSwitchResult& result, const std::vector<VirtualProject>& projects) {
    if (result.notActedReason)
        return "Switched from " + projectName(result.sourceProjectID, projects) + " to " +
               projectName(result.targetProjectID, projects) + " without acting on any window. " +
               *result.notActedReason;
    std::string text = "Switched from " + projectName(result.sourceProjectID, projects) + " to " +
                       projectName(result.targetProjectID, projects) + " in " +
                       localizedDecimal(result.elapsedMilliseconds, 1);
    const int failures = result.windowFailureCount();
    text += failures != 0 ? " ms with " + countText(failures, "window failure", "window failures") + "."
                          : std::string(" ms.");
    return result.windowsKeptReason ? text + " " + *result.windowsKeptReason : text;
}

// A switch that did not act or that kept windows counts as a problem too, even with no failures. A
// missing focus result does not; only one that is present and did not succeed counts.
bool switchHadProblems(const ProjectSwitchResult& result) {
    return result.notActedReason || result.windowsKeptReason || result.windowFailureCount() != 0 ||
           (result.focusResult && !result.focusResult->succeeded);
}

SwitchResultLine switchResultLine(const ProjectSwitchResult& result,
                                  const std::vector<VirtualProject>& projects) {
    const bool problems = switchHadProblems(result);
    return {switchResultText(result, projects),
            problems ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", problems};
}

// Until the first scan the numbers mean nothing, so a hint replaces them. filteredWindows is an
// int and goes straight to std::to_string, without the conversion to std::size_t that count()
// would make.
std::string scanSummaryText(const ScanSummaryInputs& in) {
    if (!in.hasScanned) return "Scan regular applications for visible and minimized ordinary windows.";
    return countText(in.managedWindows, "managed window", "managed windows") + ", " +
           count(in.visibleWindows) + " visible across " + countText(in.applicationsScanned, "app", "apps") +
           ", " + std::to_string(in.filteredWindows) + " ignored, " +
           countText(in.issues, "diagnostic", "diagnostics") + ", " +
           localizedDecimal(in.elapsedMilliseconds, 1) + " ms";
}

std::string displayCountText(std::size_t displays) {
    return countText(displays, "display", "displays") +
           " detected. Assigned windows use resolved intended-display controls; saved arrangements are "
           "managed "
           "in Settings → General.";
}

// The second count has a verb as its noun forms, so that it agrees with the number: one
// application "uses" the fallback, several "use" it.
std::string observationSummaryText(std::int64_t observed, std::int64_t usingActivationFallback) {
    return "Observing " + countText(observed, "application", "applications") + ". " +
           countText(usingActivationFallback, "uses", "use") + " activation fallback. No polling.";
}

// The missing window manager is tested first, because advice to run a scan would not help without
// one. The last text is left for a scan that ran and found nothing.
std::string emptyWindowListText(bool accessibilityTrusted, bool hasScanned) {
    if (!accessibilityTrusted)
        return "Start a window manager that follows the EWMH standard before scanning.";
    if (!hasScanned) return "Run the first scan to enumerate accessible application windows.";
    return "The scan did not find any standard visible or minimized windows that Quorvane can manage.";
}

std::string projectSwitchesTitle(std::size_t n) {
    return "Project switches (" + count(n) + ")";
}
std::string discoveryDiagnosticsTitle(std::size_t n) {
    return "Diagnostics (" + count(n) + ")";
}
std::string controlOperationsTitle(std::size_t n) {
    return "Control operations (" + count(n) + ")";
}
std::string observationLogTitle(std::size_t events, std::size_t issues) {
    return "Observation log (" + countText(events, "event", "events") + ", " +
           countText(issues, "diagnostic", "diagnostics") + ")";
}

}  // namespace quorvane
