/*
 * Covers the models behind a window's row in the inspector: the project assignment menu, the
 * display and proof cell, and the commands that report into an error message. The first tests are
 * pure, passing in values and comparing the resulting texts and flags. The last one runs the
 * commands against a simulated workspace, where a command is issued first and its report is then
 * awaited with drive. Row titles link the parts, since the command errors repeat the title that
 * the row shows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/models/InspectorWindowCommands.h"
#include "ui/models/ProjectAssignmentMenu.h"
#include "ui/models/WindowProofCell.h"
#include "ui/models/WindowTableRow.h"
#include "workspace/WorkspaceSimFixture.h"

namespace quorvane::testing {
namespace {

using MenuItemKind = ProjectAssignmentMenuItem::Kind;

VirtualProject project(const std::string& id, const std::string& name, const std::string& symbol) {
    VirtualProject value;
    value.id = ProjectID{id};
    value.name = name;
    value.symbolName = symbol;
    return value;
}

// Flattens a menu into strings so that one comparison covers label, order, titles and symbols. The
// project an item carries is not part of the text and needs its own check.
std::vector<std::string> describe(const ProjectAssignmentMenu& menu) {
    std::vector<std::string> lines{menu.label + " (" + menu.labelSymbol + ")"};
    for (const auto& item : menu.items)
        lines.push_back(item.kind == MenuItemKind::divider
                            ? "---"
                            : item.title + (item.symbol.empty() ? "" : " [" + item.symbol + "]"));
    return lines;
}

TEST(ProjectAssignmentMenuModel, LabelItemsAndCheckmarks) {
    const std::vector<VirtualProject> projects{project("mail", "Mail", "envelope"),
                                               project("code", "Code", "hammer")};
    // With no current project the checkmark sits on "Unassigned". Passing false for automatic
    // assignment adds the sentence explaining what Follow does, which shifts the later items down
    // by one.
    EXPECT_EQ(describe(projectAssignmentMenu(projects, std::nullopt, false)),
              (std::vector<std::string>{"Unassigned (minus.circle)", "Follow application rule",
                                        "Automatic assignment is off: Follow leaves the window unmanaged.",
                                        "---", "Unassigned [checkmark]", "---", "Assign to Mail [envelope]",
                                        "Assign to Code [hammer]"}));
    // Code is the current project, so the label takes its name and hammer, while its own item
    // shows the checkmark in place of the hammer and "Unassigned" falls back to the minus.
    EXPECT_EQ(
        describe(projectAssignmentMenu(projects, projects[1], true)),
        (std::vector<std::string>{"Code (hammer)", "Follow application rule", "---", "Unassigned [minus]",
                                  "---", "Assign to Mail [envelope]", "Assign to Code [checkmark]"}));
    // Without projects the menu ends with the second divider.
    EXPECT_EQ(projectAssignmentMenu({}, std::nullopt, true).items.back().kind, MenuItemKind::divider);
    // Automatic assignment is on here, so there is no explanatory item: Follow, divider,
    // Unassigned and divider fill indexes 0 to 3, and Mail is at 4.
    EXPECT_EQ(projectAssignmentMenu(projects, std::nullopt, true).items[4].project, ProjectID{"mail"});
}

TEST(InspectorWindowCommandTexts, AssignmentFailureNamesTheApplicationAndTheRowTitle) {
    struct Case {
        std::optional<std::string> title;
        std::string shown;
    };
    // A missing and an empty title read the same, but one made of blanks gets a different wording.
    // "Reports/2026" is replaced by the privacy text, whereas "Report.txt" is shown as it is.
    const std::vector<Case> cases{{std::nullopt, "Untitled"},
                                  {"", "Untitled"},
                                  {"   ", "Untitled window"},
                                  {"Reports/2026", "Window title hidden for privacy"},
                                  {"Report.txt", "Report.txt"}};
    for (const Case& each : cases) {
        WindowDescriptor window;
        window.applicationName = "TextEdit";
        window.title = each.title;
        EXPECT_EQ(windowRowTitle(window), each.shown) << each.title.value_or("<none>");
        // The error is built from the shown title, not the raw one, so a title hidden in the row
        // stays hidden in the message too.
        EXPECT_EQ(InspectorWindowCommands::assignmentFailureText(window),
                  "Could not update TextEdit: " + each.shown +
                      ". The window may have closed or refused a restore. Scan windows and retry.");
    }
}

TEST(WindowProofCellModel, EnablementChains) {
    // The baseline on which both controls are enabled. The busy, compatibility and switching flags
    // keep their defaults, and each case below changes one input, so a failure points at that
    // input.
    const WindowProofInputs ready{.trusted = true,
                                  .hasDisplays = true,
                                  .isReadyForEdits = true,
                                  .isDisplayArrangementEditable = true,
                                  .hasProject = true,
                                  .settledSnapshot = std::nullopt};
    struct Case {
        const char* name;
        void (*change)(WindowProofInputs&);
        bool proofs;
        bool menu;
    };
    // Trust, being busy and a compatibility run gate both controls. Switching blocks the proofs
    // but leaves the menu usable, and the last four conditions block the menu while the proofs
    // stay available.
    const std::vector<Case> cases{
        {"ready", [](WindowProofInputs&) {}, true, true},
        {"not trusted", [](WindowProofInputs& in) { in.trusted = false; }, false, false},
        {"busy", [](WindowProofInputs& in) { in.isBusy = true; }, false, false},
        {"compatibility run", [](WindowProofInputs& in) { in.compatibilityRunning = true; }, false, false},
        {"switching", [](WindowProofInputs& in) { in.isSwitching = true; }, false, true},
        {"no displays", [](WindowProofInputs& in) { in.hasDisplays = false; }, true, false},
        {"not ready for edits", [](WindowProofInputs& in) { in.isReadyForEdits = false; }, true, false},
        {"arrangement not editable", [](WindowProofInputs& in) { in.isDisplayArrangementEditable = false; },
         true, false},
        {"no project", [](WindowProofInputs& in) { in.hasProject = false; }, true, false},
    };
    WindowDescriptor window;
    window.applicationName = "Terminal";
    window.title = "build";
    for (const Case& each : cases) {
        // A fresh copy for each case keeps one case's change from leaking into the next.
        WindowProofInputs inputs = ready;
        each.change(inputs);
        const WindowProofCell cell = windowProofCell(window, inputs);
        EXPECT_EQ(cell.proofsEnabled, each.proofs) << each.name;
        EXPECT_EQ(cell.menuEnabled, each.menu) << each.name;
        // The indicator follows isBusy alone: a compatibility run disables the same controls
        // without showing it.
        EXPECT_EQ(cell.showsBusyIndicator, inputs.isBusy) << each.name;
        EXPECT_EQ(cell.menuAccessibleLabel, "Intended display for Terminal, build");
        // The display items come from the settled snapshot, which is absent here, so the list is
        // empty even where hasDisplays is true and the menu is enabled.
        EXPECT_TRUE(cell.displays.empty());
    }
}

TEST(WindowProofCellModel, SettledDisplaysBecomeItemsAndUnresolvedOnesAreDisabled) {
    DisplayTopologySnapshot snapshot;
    TopologyDisplay resolved;
    resolved.probe.runtimeID = 1;
    resolved.probe.name = "Left";
    resolved.identity = DisplayIdentityResolution::resolved(
        DisplayIdentityID{*Uuid::parse("12345678-0000-0000-0000-000000000001")});
    resolved.frame = Rect(0, 0, 1920, 1080);
    resolved.visibleFrame = resolved.frame;
    // Copied from the resolved display, so it still has the name "Left"; the item must
    // nevertheless read "Unresolved display", because its identity did not resolve.
    TopologyDisplay unresolved = resolved;
    unresolved.probe.runtimeID = 2;
    unresolved.identity =
        DisplayIdentityResolution::unresolved(DisplayIdentityResolution::Reason::missingUUID);
    unresolved.frame = Rect(1920, 0, 1920, 1080);
    unresolved.visibleFrame = unresolved.frame;
    TopologyDisplay hidden = unresolved;
    hidden.probe.runtimeID = 3;
    // Without its frames this display gets no item at all, which is why three displays yield two
    // entries.
    hidden.frame.reset();
    hidden.visibleFrame.reset();
    snapshot.signature.displays = {resolved, unresolved, hidden};
    WindowProofInputs inputs;
    inputs.settledSnapshot = snapshot;
    const WindowProofCell cell = windowProofCell({}, inputs);
    // The label adds the first eight digits of the identity's UUID to the name, and the leading
    // number is the runtime identifier.
    EXPECT_EQ(cell.displays, (std::vector<IntendedDisplayItem>{{1, "Left [12345678]", true},
                                                               {2, "Unresolved display", false}}));
}

// The commands over the workspace rig: what each writes into the page's error message.
class InspectorWindowCommandsSim : public WorkspaceSim {
protected:
    // An absent message means that the page's error is cleared. It is recorded as a marker, so a
    // successful command also leaves an entry that a test can wait for.
    InspectorWindowCommands commands{controller(), main, [this](std::optional<std::string> message) {
                                         reports.push_back(message.value_or("<cleared>"));
                                     }};
    std::vector<std::string> reports;
};

TEST_F(InspectorWindowCommandsSim, AssignmentClearsTheMessageAndFailuresSayWhatFailed) {
    open();
    const WindowDescriptor window = managed(addAssigned("Notes", std::nullopt, {.title = "Plan"}));
    commands.assign(window, ProjectID{"school"});
    // The command's result is awaited before the next command starts, which fixes the order of the
    // reports and lets the store be checked after the assignment is done.
    drive([&] { return reports.size() == 1; });
    EXPECT_EQ(store().projectID(window.id), ProjectID{"school"});
    // Placing needs the settled setup the row saw; none was given.
    commands.placeOnDisplay(window, 1, std::nullopt);
    drive([&] { return reports.size() == 2; });
    EXPECT_EQ(reports,
              (std::vector<std::string>{"<cleared>",
                                        "Could not place window: The display setup changed. No stale "
                                        "destination was applied. Review the current displays and retry."}));

    // Once recovery stopped the gate refuses: the assignment says its sentence, following shows the error.
    reports.clear();
    controller().stopRecovery();
    commands.assign(window, std::nullopt);
    commands.followApplicationRule(window);
    drive([&] { return reports.size() == 2; });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0],
              "Could not update Notes: Plan. The window may have closed or refused a restore. Scan "
              "windows and retry.");
    // rfind with position 0 matches only at the start of the text, so this checks the error's
    // prefix and leaves the code number open.
    EXPECT_EQ(reports[1].rfind("Quorvane.WorkspaceControllerError, code ", 0), 0u) << reports[1];
    // The refused commands changed nothing: the window still has the project from the first
    // assignment.
    EXPECT_EQ(store().projectID(window.id), ProjectID{"school"});
}

}  // namespace
}  // namespace quorvane::testing
