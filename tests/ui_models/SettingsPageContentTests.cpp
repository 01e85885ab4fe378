#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/AppUpdateController.h"
#include "ui/models/AppUpdateSettingsContent.h"
#include "ui/models/DiagnosticsSettingsContent.h"
#include "ui/models/GeneralSettingsContent.h"
#include "ui/models/SettingsCanvasGeometry.h"
#include "ui/models/SettingsRulesCanvasContent.h"

namespace quorvane {
namespace {

TEST(GeneralSettingsContent, OnboardingBlockerOrder) {
    struct Case {
        SettingsWorkState work;
        std::optional<std::string> reason;
    };
    const std::string draft = "Apply or discard your settings changes before restarting onboarding.";
    const std::string wait = "Wait for the current workspace update to finish, then try again.";
    const Case cases[] = {
        {{}, std::nullopt},
        {{.hasUnappliedDraft = true, .hasPendingOperation = true}, draft},
        {{.hasPendingOperation = true}, wait},
        {{.isLiveLayoutUpdating = true}, wait},
        {{.isSwitching = true}, wait},
        {{.isUpdatingAssignment = true}, wait},
    };
    for (const Case& c : cases) EXPECT_EQ(onboardingRestartBlocker(c.work), c.reason);
}

TEST(GeneralSettingsContent, LaunchAtLoginRowsPauseRuleAndPermissionRow) {
    EXPECT_EQ(launchAtLoginRows(LaunchAtLoginStatus::enabled, std::nullopt, false),
              (LaunchAtLoginRows{true, true, std::nullopt}));
    EXPECT_EQ(launchAtLoginRows(LaunchAtLoginStatus::notRegistered, std::string("Permission denied"), false),
              (LaunchAtLoginRows{false, true, "Could not update launch at login. Permission denied"}));
    EXPECT_FALSE(launchAtLoginRows(LaunchAtLoginStatus::enabled, std::nullopt, true).toggleEnabled);

    EXPECT_TRUE(pauseToggleEnabled(true, false));    // paused: can always resume
    EXPECT_FALSE(pauseToggleEnabled(false, false));  // cannot pause until commands are admitted
    EXPECT_TRUE(pauseToggleEnabled(false, true));

    using S = AccessibilityPermissionController::Status;
    EXPECT_EQ(permissionRow(S::trusted),
              (PermissionRow{true, "A window manager is managing windows", "checkmark.circle.fill", false}));
    for (const S status : {S::unknown, S::notTrusted, S::requested}) {
        EXPECT_EQ(permissionRow(status), (PermissionRow{false, "No window manager is running",
                                                        "exclamationmark.triangle.fill", true}));
    }
    EXPECT_EQ(checkedPermissionStatus(true), S::trusted);
    EXPECT_EQ(checkedPermissionStatus(false), S::notTrusted);
}

TEST(DiagnosticsSettingsContent, UnmatchedSavedWindowsAreNamedOnlyWhileThereAreAny) {
    EXPECT_EQ(diagnosticsUnmatchedText(0), std::nullopt);
    EXPECT_EQ(diagnosticsUnmatchedText(1),
              "1 saved window could not be matched to a live window. The details below say why.");
    EXPECT_EQ(diagnosticsUnmatchedText(2),
              "2 saved windows could not be matched to a live window. The details below say why.");
}

TEST(DiagnosticsSettingsContent, ReadinessTextsAndRetryRule) {
    EXPECT_EQ(diagnosticsReadinessText(AppRuntimeReadiness::starting()), "Starting");
    EXPECT_EQ(diagnosticsReadinessText(AppRuntimeReadiness::waitingForAccessibility()),
              "Quorvane needs a window manager");
    EXPECT_EQ(diagnosticsReadinessText(AppRuntimeReadiness::ready()), "Ready");
    EXPECT_EQ(diagnosticsReadinessText(AppRuntimeReadiness::paused()),
              "Automation is paused; explicit commands remain available");
    EXPECT_EQ(diagnosticsReadinessText(AppRuntimeReadiness::stopped()), "Stopped");
    EXPECT_EQ(diagnosticsReadinessText(AppRuntimeReadiness::degraded("Workspace file unreadable")),
              "Workspace file unreadable");
    // Paused still admits explicit commands; a switch or an assignment update holds the retry back.
    const auto paused = AppRuntimeCapabilityPolicy::forReadiness(AppRuntimeReadiness::paused());
    EXPECT_TRUE(diagnosticsRetryEnabled(paused.admitsExplicitCommands, false, false));
    const auto waiting =
        AppRuntimeCapabilityPolicy::forReadiness(AppRuntimeReadiness::waitingForAccessibility());
    EXPECT_FALSE(diagnosticsRetryEnabled(waiting.admitsExplicitCommands, false, false));
    EXPECT_FALSE(diagnosticsRetryEnabled(true, true, false));
    EXPECT_FALSE(diagnosticsRetryEnabled(true, false, true));
}

TEST(SettingsCanvasColumns, TwoColumnsFrom728PointsOnTheDiagnosticsPage) {
    const SettingsCanvasColumns columns{diagnosticsColumnSpacing, diagnosticsMinimumColumnWidth};
    EXPECT_TRUE(columns.usesTwoColumns(728));
    EXPECT_FALSE(columns.usesTwoColumns(727));
    EXPECT_EQ(columns.place(728, {100, 140}),
              (std::vector<Rect>{Rect(0, 0, 352, 100), Rect(376, 0, 352, 140)}));
    EXPECT_EQ(columns.height(728, {100, 140}), 140);
    EXPECT_EQ(columns.place(727, {100, 140}),
              (std::vector<Rect>{Rect(0, 0, 727, 100), Rect(0, 124, 727, 140)}));
    EXPECT_EQ(columns.height(727, {100, 140}), 264);
    EXPECT_EQ(columns.height(727, {}), 0);
    // A third subview in two columns continues to the right, beyond the bounds.
    EXPECT_EQ(columns.place(728, {1, 1, 1})[2].origin.x, 752);
}

TEST(SettingsLayoutCanvas, FramesPerPresetWithClampedMarginsGapAndRatio) {
    ProjectLayoutDraft draft;
    draft.left = draft.top = draft.right = draft.bottom = "0";  // still 4 pt in the picture
    draft.innerGap = "144";                                     // 144 × 0.5 = 72, clamped to 30
    draft.ratio = "";                                           // not a number: 0.6
    draft.preset = LayoutPreset::masterAndStack;
    const Size picture{720, 215};
    const double a = 712, b = 207, g = 30, m = (a - g) * 0.6, h = (b - g) / 2;
    EXPECT_EQ(settingsLayoutCanvasFrames(draft, picture),
              (std::vector<Rect>{Rect(4, 4, m, b), Rect(4 + m + g, 4, a - m - g, h),
                                 Rect(4 + m + g, 4 + h + g, a - m - g, h)}));

    draft.preset = LayoutPreset::split;
    draft.innerGap = " 20";  // leading white space counts as 0: gap 2
    const double c = (a - 4) / 3;
    EXPECT_EQ(
        settingsLayoutCanvasFrames(draft, picture),
        (std::vector<Rect>{Rect(4, 4, c, b), Rect(4 + c + 2, 4, c, b), Rect(4 + 2 * (c + 2), 4, c, b)}));

    draft.preset = LayoutPreset::grid;
    draft.left = "200";  // 100 pt, clamped to 50
    draft.ratio = "0.95";
    const auto grid = settingsLayoutCanvasFrames(draft, picture);
    ASSERT_EQ(grid.size(), 4u);
    EXPECT_EQ(grid[0].origin, (Point{50, 4}));
    EXPECT_EQ(grid[3].size.width, (720 - 50 - 4 - 2) / 2.0);

    draft.preset = LayoutPreset::focus;
    const double smallLeft = 200 * 40 / 1440.0;  // scaled with the picture, inside 4...50
    EXPECT_EQ(settingsLayoutCanvasFrames(draft, {40, 20}),
              (std::vector<Rect>{Rect(smallLeft, 4, 40 - smallLeft - 4, 12)}));
    EXPECT_EQ(settingsLayoutCanvasFrames(draft, {8, 8}), (std::vector<Rect>{Rect(4, 4, 1, 1)}));
    draft.preset = LayoutPreset::freeform;
    EXPECT_EQ(settingsLayoutCanvasFrames(draft, picture).size(), 2u);
    EXPECT_EQ(settingsLayoutCanvasAccessibilityLabel(LayoutPreset::split),
              "Side by side arrangement preview");
}

TEST(SettingsRulesCanvas, NamesOpacityAndFootnote) {
    const ProjectID work = ProjectID{"work"};
    VirtualProject project;
    project.id = work;
    project.name = "Work";
    std::vector<ApplicationRoutingRule> rules(3);
    rules[0].bundleIdentifier = "org.example.Editor";
    rules[0].projectID = work;
    rules[0].isEnabled = true;
    rules[1].bundleIdentifier = "org.example.Missing";
    rules[1].projectID = ProjectID{"deleted"};
    rules[1].isEnabled = false;
    rules[2].projectID = work;
    const ApplicationNameLookup names = [](const std::string& id) -> std::optional<std::string> {
        if (id == "org.example.Editor") return "Editor";
        return std::nullopt;
    };
    const auto on = settingsRulesCanvasContent(rules, {project}, true, names);
    ASSERT_EQ(on.rows.size(), 3u);
    EXPECT_EQ(on.rows[0].applicationName, "Editor");
    EXPECT_EQ(on.rows[0].projectName, "Work");
    EXPECT_EQ(on.rows[0].opacity, 1);
    EXPECT_EQ(on.rows[1].applicationName, "org.example.Missing");
    EXPECT_EQ(on.rows[1].projectName, "Unavailable project");
    EXPECT_EQ(on.rows[1].accessibilityLabel, "org.example.Missing, disabled");
    EXPECT_EQ(on.rows[2].applicationName, "Choose app…");
    EXPECT_EQ(on.footnote, "Apps without a rule go to your current project.");

    const auto off = settingsRulesCanvasContent(rules, {project}, false, names);
    EXPECT_EQ(off.rows[0].opacity, 0.5);
    EXPECT_EQ(off.rows[0].accessibilityLabel, "Editor, enabled");
    EXPECT_EQ(off.footnote, "Automatic assignment is off. Your rules are kept for later.");
    EXPECT_TRUE(settingsRulesCanvasContent({}, {project}, true, names).rows.empty());
}

TEST(AppUpdateSettingsContent, WithoutAServiceTheVersionAndTheUnavailableText) {
    const auto updates = AppUpdateController::create(AppVersion{"2.1", "214"}, nullptr);
    const auto content = appUpdateSettingsContent(*updates);
    EXPECT_EQ(content.installedVersion, "2.1 (214)");
    EXPECT_EQ(content.unavailableText, "Update checking isn’t available in this build.");
    EXPECT_FALSE(content.availableText);
    EXPECT_FALSE(content.showsServiceControls);
    EXPECT_FALSE(content.errorMessage);
    EXPECT_EQ(appUpdateBannerDetail({"2.2", "220"}), "Version 2.2 (220) is now available.");
}

TEST(AppUpdateSettingsContent, AcknowledgementsAreReadAfreshAndRejectedWhenNotUtf8) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quorvane-ack-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "Acknowledgements.txt";
    EXPECT_FALSE(readAcknowledgementsText(path));
    std::ofstream(path) << "";
    EXPECT_EQ(readAcknowledgementsText(path), std::string());  // empty, not missing
    std::ofstream(path) << "Qt — LGPL-3.0";
    EXPECT_EQ(readAcknowledgementsText(path), std::string("Qt — LGPL-3.0"));
    std::ofstream(path, std::ios::binary) << std::string("bad \xC3\x28 byte");
    EXPECT_FALSE(readAcknowledgementsText(path));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvane
