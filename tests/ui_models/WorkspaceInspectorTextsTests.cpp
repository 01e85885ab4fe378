/*
 * Pins the exact wording, symbols and flags that the inspector shows, along with the rule for when
 * the runtime counts as ready. Each function takes plain values and returns a string or a small
 * struct, so no application is launched and a struct can be compared whole. The project helper
 * supplies the named projects for the shortcut and switch texts. Changing a visible text means
 * changing its expectation here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/VirtualProject.h"
#include "recovery/WorkspaceRecoveryState.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "workspace/ProjectSwitchResult.h"

// The inspector's readiness test and every text of its cards, scan panel and section titles.
namespace quorvane::testing {
namespace {

using Status = AccessibilityPermissionController::Status;

TEST(WorkspaceInspectorReadiness, NeedsTrustFinishedRecoveryAndAcceptedRequests) {
    // Only the first row is ready. The next six each break a single condition, so a dropped check
    // shows up as one failing row; the last breaks all three.
    const struct {
        Status status;
        WorkspaceRecoveryState recovery;
        bool accepts;
        bool ready;
    } cases[] = {
        {Status::trusted, WorkspaceRecoveryState::ready(), true, true},
        {Status::trusted, WorkspaceRecoveryState::ready(), false, false},
        {Status::trusted, WorkspaceRecoveryState::failed("Disk full"), true, false},
        {Status::trusted, WorkspaceRecoveryState::restoring(), true, false},
        {Status::trusted, WorkspaceRecoveryState::waitingForPermission(), true, false},
        {Status::notTrusted, WorkspaceRecoveryState::ready(), true, false},
        {Status::requested, WorkspaceRecoveryState::ready(), true, false},
        {Status::unknown, WorkspaceRecoveryState::loading(), false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceInspectorModel::runtimeIsReady(c.status, c.recovery, c.accepts), c.ready)
            << static_cast<int>(c.status) << " " << c.recovery.label() << " " << c.accepts;
}

TEST(WorkspaceInspectorTexts, AccessibilityCardFollowsTheStatusWithoutPlatformWords) {
    EXPECT_EQ(accessibilityCardContent(Status::trusted).title, "A window manager is managing windows");
    EXPECT_EQ(accessibilityCardContent(Status::trusted).symbolName, "checkmark.shield.fill");
    EXPECT_TRUE(accessibilityCardContent(Status::trusted).symbolIsGreen);
    EXPECT_EQ(accessibilityCardContent(Status::notTrusted).title, "Quorvane needs a window manager");
    EXPECT_EQ(accessibilityCardContent(Status::requested).title, "Waiting for a window manager");
    EXPECT_EQ(accessibilityCardContent(Status::unknown).title, "Looking for a window manager");
    // Goes through all four statuses so that no detail text names a platform feature missing here,
    // and so that the three untrusted ones share the warning symbol.
    for (const Status status : {Status::unknown, Status::notTrusted, Status::requested, Status::trusted}) {
        const auto content = accessibilityCardContent(status);
        EXPECT_EQ(content.detail.find("macOS"), std::string::npos);
        EXPECT_EQ(content.detail.find("Screen Recording"), std::string::npos);
        if (status != Status::trusted) {
            EXPECT_EQ(content.symbolName, "exclamationmark.shield.fill");
        }
    }
}

// Everything but the identifier, name and shortcut is fixed. Projects with a shortcut all get the
// same chord, so three of them still count as three configured shortcuts.
VirtualProject project(std::string id, std::string name, bool shortcut) {
    VirtualProject p{ProjectID{id}, std::move(name), "folder.fill", ProjectColor::blue, std::nullopt, 0};
    if (shortcut) p.shortcut = ShortcutChord{18, {}, "1"};
    return p;
}

TEST(WorkspaceInspectorTexts, ShortcutStatusCountsConfiguredAndRegisteredShortcuts) {
    const std::vector<VirtualProject> three{project("a", "A", true), project("b", "B", true),
                                            project("c", "C", true)};
    const std::string mismatch =
        "Registered 2 of 3 global project shortcuts. See the registration diagnostics below.";
    // The trust is looked at first: without it the text is the same whether 2 or 0 shortcuts are
    // registered. With it, registered is compared with the projects that have a shortcut, so no
    // projects and 0 registered counts as all active. The final flag is true exactly in the rows
    // with diagnostics, trusted or not.
    const struct {
        bool trusted;
        std::vector<VirtualProject> projects;
        std::size_t registered, diagnostics;
        ShortcutStatus expected;
    } cases[] = {
        {false,
         three,
         2,
         1,
         {"Global project shortcuts are off until a window manager is managing windows.",
          "keyboard.badge.ellipsis", true}},
        {false,
         three,
         0,
         0,
         {"Global project shortcuts are off until a window manager is managing windows.",
          "keyboard.badge.ellipsis", false}},
        {true, {}, 0, 0, {"All configured global shortcuts are active.", "keyboard.badge.checkmark", false}},
        {true, three, 2, 1, {mismatch, "keyboard.badge.exclamationmark", true}},
        // A count mismatch without diagnostics keeps the check-mark symbol.
        {true, three, 2, 0, {mismatch, "keyboard.badge.checkmark", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcutStatus(c.trusted, c.projects, c.registered, c.diagnostics), c.expected);
}

TEST(WorkspaceInspectorTexts, SwitchButtonLabelsNameTheShortcut) {
    // The active project's label describes it, while an inactive one is worded as a command. Each
    // ends with the shortcut, or says that there is none.
    EXPECT_EQ(switchButtonAccessibilityLabel(project("a", "Mail", false), true),
              "Mail, active project, no global shortcut");
    const VirtualProject code = project("b", "Code", true);
    // The chord's own display string is used, so the expectation does not depend on how a chord is
    // spelled.
    EXPECT_EQ(switchButtonAccessibilityLabel(code, false),
              "Switch to Code, " + code.shortcut->displayString());
}

TEST(WorkspaceInspectorTexts, SwitchResultNamesProjectsCountsFailuresAndFlagsFocus) {
    const std::vector<VirtualProject> projects{project("mail", "Mail", false),
                                               project("code", "Code", false)};
    ProjectSwitchResult result;
    result.sourceProjectID = ProjectID{"mail"};
    result.targetProjectID = ProjectID{"code"};
    // The text keeps one decimal, so 12.34 reads 12.3 ms.
    result.elapsedMilliseconds = 12.34;
    EXPECT_EQ(switchResultLine(result, projects),
              (SwitchResultLine{"Switched from Mail to Code in 12.3 ms.", "checkmark.circle.fill", false}));

    WindowVisibilityResult failed;
    failed.outcome = WindowVisibilityOutcome::failed;
    ProjectSwitchResult withFailure = result;
    // One failed window in the restore result adds "with 1 window failure" to the sentence, in the
    // singular, and also changes the symbol and raises the flag.
    withFailure.restoreResult.results.push_back(failed);
    EXPECT_EQ(switchResultLine(withFailure, projects),
              (SwitchResultLine{"Switched from Mail to Code in 12.3 ms with 1 window failure.",
                                "exclamationmark.triangle.fill", true}));

    ProjectSwitchResult focusFailed = result;
    // A failed focus raises the flag and the warning symbol but leaves the sentence alone, since
    // no window failed to show or hide. An absent focus result, as in the first check, counts as
    // no failure.
    focusFailed.focusResult = WindowControlResult{};
    focusFailed.focusResult->succeeded = false;
    EXPECT_EQ(
        switchResultLine(focusFailed, projects),
        (SwitchResultLine{"Switched from Mail to Code in 12.3 ms.", "exclamationmark.triangle.fill", true}));

    ProjectSwitchResult fromDeleted = result;
    // No project in the list has this identifier, so the text falls back to the raw identifier and
    // the result of a deleted project stays readable.
    fromDeleted.sourceProjectID = ProjectID{"gone-123"};
    EXPECT_EQ(switchResultText(fromDeleted, projects), "Switched from gone-123 to Code in 12.3 ms.");
}

TEST(WorkspaceInspectorTexts, ScanPanelTexts) {
    // A summary without values stands for no scan yet and gives the invitation to scan.
    EXPECT_EQ(scanSummaryText({}), "Scan regular applications for visible and minimized ordinary windows.");
    // A finished scan is reported even with 0 managed windows. The counts follow in the order of
    // the sentence, and 25.06 is rounded to 25.1 ms.
    EXPECT_EQ(scanSummaryText({true, 0, 3, 2, 1, 4, 25.06}),
              "0 managed windows, 3 visible across 2 apps, 1 ignored, 4 diagnostics, 25.1 ms");
    EXPECT_EQ(
        displayCountText(1),
        "1 display detected. Assigned windows use resolved intended-display controls; saved arrangements are "
        "managed in Settings → General.");
    // Eleven characters take in the space after the word, so this proves the plural for zero
    // without repeating the rest of the sentence.
    EXPECT_EQ(displayCountText(0).substr(0, 11), "0 displays ");
    EXPECT_EQ(observationSummaryText(1, 0),
              "Observing 1 application. 0 use activation fallback. No polling.");
    // The first argument is the trust and the second whether a scan has run. Without trust the
    // scan makes no difference, because the window manager has to come first; with it, an empty
    // list means either not scanned yet or nothing found.
    EXPECT_EQ(emptyWindowListText(false, true),
              "Start a window manager that follows the EWMH standard before scanning.");
    EXPECT_EQ(emptyWindowListText(false, false),
              "Start a window manager that follows the EWMH standard before scanning.");
    EXPECT_EQ(emptyWindowListText(true, false),
              "Run the first scan to enumerate accessible application windows.");
    EXPECT_EQ(emptyWindowListText(true, true),
              "The scan did not find any standard visible or minimized windows that Quorvane can manage.");
}

TEST(WorkspaceInspectorTexts, SectionTitlesCarryTheLiveCounts) {
    EXPECT_EQ(projectSwitchesTitle(3), "Project switches (3)");
    // The heading keeps its plural noun even for a count of one, unlike the sentences above.
    EXPECT_EQ(discoveryDiagnosticsTitle(1), "Diagnostics (1)");
    EXPECT_EQ(controlOperationsTitle(500), "Control operations (500)");
    EXPECT_EQ(observationLogTitle(2, 0), "Observation log (2 events, 0 diagnostics)");
}

}  // namespace
}  // namespace quorvane::testing
