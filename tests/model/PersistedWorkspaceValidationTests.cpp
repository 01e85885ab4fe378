/*
 * Runs PersistedWorkspace::validate() over variations of one valid workspace and checks which
 * error, if any, comes back. Each case takes a new maximalWorkspace(), lets a callback alter it,
 * and compares the returned optional error with what the table expects. The first table holds
 * rejections with their message texts and, where a callback breaks two rules at once, pins which
 * one is reported. The second holds unusual but permitted states close to the same rules, so
 * together the tables mark both sides of several limits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "WorkspaceFixtures.h"
#include "model/PersistedWorkspace.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using E = WorkspaceValidationError;
using Kind = E::Kind;

// Infinity and NaN feed the date and frame cases, where validation has to reject them as not
// finite. The largest double is still finite, so it serves the accepting side: a saved frame may
// have it as its x.
constexpr double kWorkspaceInfinity = std::numeric_limits<double>::infinity();
constexpr double kWorkspaceNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kWorkspaceLargest = std::numeric_limits<double>::max();

// Records of the maximal workspace: 0 editor (school, by rule), 1 terminal (development), 2 excluded.
PersistedWindowRecord& editor(PersistedWorkspace& w) {
    // Returns a reference, so a callback edits the record inside the workspace it was given. The
    // position is fixed, so this holds only while maximalWorkspace() keeps the record first and
    // the callback has not moved or erased windows.
    return w.windows[0];
}
PersistedWindowRecord& excluded(PersistedWorkspace& w) {
    // This record starts out as a valid exclusion, so a case that sets a single field, such as
    // lastFocusedAt = 1, fails on the exclusion rule and not on something else.
    return w.windows[2];
}

// One row of the rejection table: how to spoil the maximal workspace, and both forms of the
// answer, the error value and its text.
struct PersistedValidationCase {
    const char* name;
    // Takes the workspace by non-const reference so that the edit lands in the loop's own object.
    // The generic lambdas in the table convert to this type, their auto& becoming
    // PersistedWorkspace&.
    std::function<void(PersistedWorkspace&)> change;
    // Carries details besides the kind, where the kind has them: the version, the project or
    // record concerned, or the name of the field.
    E expected;
    // The full text, because a wrong identifier or field name inside it would not show from the
    // kind alone.
    const char* message;
};

// Since validate() returns a single error, the order of its checks is visible to callers. Cases
// named "before" break two rules on purpose, so reordering the checks makes them fail even though
// the workspace is still rejected.
TEST(PersistedWorkspaceValidationTest, ReportsTheFirstBrokenRuleWithItsMessage) {
    // Text and expected error sit in the same row, so a new rule needs a row here and, if it has a
    // permitted edge, one in the accepting table below.
    const PersistedValidationCase cases[] = {
        {"version 3 with no projects",
         [](auto& w) {
             // Breaks two rules: version 3 and an empty project list. The version error is
             // expected, so the schema version is judged before the contents, and the noProjects
             // case further down shows what an empty list gives by itself.
             w.schemaVersion = 3;
             w.projects.clear();
         },
         E::unsupportedSchemaVersion(3), "Workspace schema version 3 is not supported."},
        {"version 5", [](auto& w) { w.schemaVersion = 5; }, E::unsupportedSchemaVersion(5),
         "Workspace schema version 5 is not supported."},
        {"no projects", [](auto& w) { w.projects.clear(); }, E{Kind::noProjects},
         "Workspace must contain at least one project."},
        {"repeated identity before bad orders",
         [](auto& w) {
             // The second project gets the first one's identity and, on the next line, order 7,
             // which leaves a gap. The duplicate identity has to be reported first.
             w.projects[1].id = kSchool;
             w.projects[1].sortOrder = 7;
         },
         E{Kind::duplicateProjectID}, "Project identifiers must be unique."},
        {"identities differ by surrounding space only",
         [](auto& w) { w.projects[1].id = ProjectID{" school"}; }, E::unknownProject(kDevelopment),
         "Workspace refers to an unknown project."},
        {"orders 1, 2, 3",
         [](auto& w) {
             // Orders 0, 1, 2 become 1, 2, 3. They are still unique and without gaps, so this case
             // shows that the sequence must also start at 0.
             for (auto& p : w.projects) ++p.sortOrder;
         },
         E{Kind::invalidProjectOrder}, "Project sort orders must be unique and contiguous."},
        {"orders 0, 0, 2", [](auto& w) { w.projects[1].sortOrder = 0; }, E{Kind::invalidProjectOrder},
         "Project sort orders must be unique and contiguous."},
        {"blank name", [](auto& w) { w.projects[1].name = " \n"; }, E::invalidProjectDefinition(kDevelopment),
         "A project has an invalid name, symbol, color, order, or shortcut."},
        {"identical chords", [](auto& w) { w.projects[2].shortcut = w.projects[0].shortcut; },
         E{Kind::duplicateShortcut}, "Each configured project shortcut must be unique."},
        {"unknown active project", [](auto& w) { w.activeProjectID = ProjectID{"gone"}; },
         E::unknownProject(ProjectID{"gone"}), "Workspace refers to an unknown project."},
        {"infinite save time", [](auto& w) { w.savedAt = kWorkspaceInfinity; }, E::invalidDate("savedAt"),
         "Workspace field savedAt contains an invalid date."},
        {"repeated record", [](auto& w) { excluded(w).id = kEditorRecord; },
         E::duplicateRecordID(kEditorRecord),
         "Workspace contains duplicate window record 6F9619FF-8B86-D011-B42D-00CF4FC964FF."},
        {"record of a missing project",
         [](auto& w) { w.windows[1].membership = WindowMembership::project(ProjectID{"gone"}); },
         E::unknownProject(ProjectID{"gone"}), "Workspace refers to an unknown project."},
        {"exclusion by current project",
         [](auto& w) { excluded(w).assignmentOrigin = AssignmentOrigin::currentProject(); },
         E::invalidExclusion(kExcludedRecord),
         "An Unassigned exclusion must be manual, unfocused, and have no Quorvane-owned minimization."},
        {"exclusion minimised by the system", [](auto& w) { excluded(w).quorvaneOwnedMinimizedState = true; },
         E::invalidExclusion(kExcludedRecord),
         "An Unassigned exclusion must be manual, unfocused, and have no Quorvane-owned minimization."},
        {"exclusion with a focus time", [](auto& w) { excluded(w).lastFocusedAt = 1; },
         E::invalidExclusion(kExcludedRecord),
         "An Unassigned exclusion must be manual, unfocused, and have no Quorvane-owned minimization."},
        {"rule of another application",
         [](auto& w) { w.applicationRules[0].bundleIdentifier = "com.example.other"; },
         E::invalidRuleReference(kEditorRecord),
         "An automatic assignment refers to a missing or different application's rule."},
        {"missing rule", [](auto& w) { w.applicationRules.erase(w.applicationRules.begin()); },
         E::invalidRuleReference(kEditorRecord),
         "An automatic assignment refers to a missing or different application's rule."},
        {"last seen NaN before a bad fingerprint",
         [](auto& w) {
             // NaN spoils the date and the empty role spoils the fingerprint of the same record.
             // The date error must win, so dates are checked ahead of the fingerprint within a
             // record.
             editor(w).lastSeenAt = kWorkspaceNaN;
             editor(w).fingerprint.role = "";
         },
         E::invalidDate("lastSeenAt"), "Workspace field lastSeenAt contains an invalid date."},
        {"infinite focus time", [](auto& w) { editor(w).lastFocusedAt = -kWorkspaceInfinity; },
         E::invalidDate("lastFocusedAt"), "Workspace field lastFocusedAt contains an invalid date."},
        {"pending minimise time", [](auto& w) { editor(w).pendingMinimize->requestedAt = kWorkspaceNaN; },
         E::invalidDate("pendingMinimize"), "Workspace field pendingMinimize contains an invalid date."},
        {"blank role", [](auto& w) { editor(w).fingerprint.role = "\t"; },
         E::invalidFingerprint(kEditorRecord, "role"),
         "Window record 6F9619FF-8B86-D011-B42D-00CF4FC964FF has an invalid role fingerprint value."},
        {"saved frame of width 0", [](auto& w) { editor(w).savedFrame->width = 0; }, E{Kind::invalidFrame},
         "A saved frame must contain finite coordinates and a positive size."},
        {"freeform frame of NaN height", [](auto& w) { editor(w).freeformFrame->height = kWorkspaceNaN; },
         E{Kind::invalidFrame}, "A saved frame must contain finite coordinates and a positive size."},
        {"display state before rules",
         [](auto& w) {
             // Repeats a display identity key, while the next line gives a rule the identifier
             // "single", which has one component and is invalid too. The display error is expected
             // first. Pushing an element of the vector onto the same vector is allowed, even when
             // it has to reallocate.
             w.displayState.knownIdentities.push_back(w.displayState.knownIdentities[0]);
             w.applicationRules[1].bundleIdentifier = "single";
         },
         E{Kind::invalidDisplayCatalog}, "Display identity keys must be unique."},
        {"rule for one component", [](auto& w) { w.applicationRules[1].bundleIdentifier = "editor"; },
         E{Kind::invalidRuleBundleIdentifier},
         "Application rules and layout defaults require a stable application ID."},
        {"rule with an underscore", [](auto& w) { w.applicationRules[1].bundleIdentifier = "com.my_app"; },
         E{Kind::invalidRuleBundleIdentifier},
         "Application rules and layout defaults require a stable application ID."},
        {"rule with a space", [](auto& w) { w.applicationRules[1].bundleIdentifier = "com.my app"; },
         E{Kind::invalidRuleBundleIdentifier},
         "Application rules and layout defaults require a stable application ID."},
        {"synthetic rule identifier",
         [](auto& w) { w.applicationRules[1].bundleIdentifier = "unknown.4242"; },
         E{Kind::invalidRuleBundleIdentifier},
         "Application rules and layout defaults require a stable application ID."},
        {"rule to a missing project", [](auto& w) { w.applicationRules[1].projectID = ProjectID{"gone"}; },
         E::unknownProject(ProjectID{"gone"}), "Workspace refers to an unknown project."},
        {"repeated rule identity before the enabled test",
         [](auto& w) {
             // Gives the second rule the first one's identity. Enabling it on the next line would
             // by itself yield duplicateEnabledRule, as a later case shows, so the result proves
             // that identities are compared before enabled rules.
             w.applicationRules[1].id = kEditorRule;
             w.applicationRules[1].isEnabled = true;
         },
         E{Kind::duplicateRuleID}, "Workspace contains duplicate application rule identifiers."},
        {"two enabled rules for one application", [](auto& w) { w.applicationRules[1].isEnabled = true; },
         E{Kind::duplicateEnabledRule}, "Only one enabled rule is allowed for each application."},
        {"project without layout", [](auto& w) { w.projectLayouts.pop_back(); },
         E{Kind::invalidProjectLayouts},
         "Workspace must contain one layout configuration for every project."},
        {"two layouts for one project", [](auto& w) { w.projectLayouts[2].projectID = kSchool; },
         E{Kind::invalidProjectLayouts},
         "Workspace must contain one layout configuration for every project."},
        {"layout ratio out of range", [](auto& w) { w.projectLayouts[2].ratio = 0.81; },
         E{Kind::invalidLayoutConfiguration},
         "Layout ratios must be 0.20\u20130.80 and gaps/margins 0\u2013200 finite points, with unique "
         "floating "
         "applications."},
        {"member listed twice", [](auto& w) { w.projectLayouts[0].memberOrder.push_back(kEditorRecord); },
         E::invalidMemberOrder(kSchool), "Layout order must contain each project member exactly once."},
        {"member missing", [](auto& w) { w.projectLayouts[1].memberOrder.clear(); },
         E::invalidMemberOrder(kDevelopment), "Layout order must contain each project member exactly once."},
        {"exclusion listed", [](auto& w) { w.projectLayouts[2].memberOrder.push_back(kExcludedRecord); },
         E::invalidMemberOrder(kPersonal), "Layout order must contain each project member exactly once."},
        {"another project's member in place of its own",
         [](auto& w) { w.projectLayouts[1].memberOrder = {kEditorRecord}; },
         E::invalidMemberOrder(kDevelopment), "Layout order must contain each project member exactly once."},
    };
    // Order matters within a row, not between rows: no case sees the changes made by another.
    for (const PersistedValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row. A shared workspace would pile up the broken rules, and later
        // rows would report an earlier row's error.
        PersistedWorkspace workspace = maximalWorkspace();
        c.change(workspace);
        const std::optional<E> error = workspace.validate();
        // Must be an ASSERT, because the lines below dereference the optional. If a row is wrongly
        // accepted the whole test ends there and the remaining rows do not run.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected);
        // Checked apart from the value: two errors can compare equal and still be worded wrongly.
        EXPECT_EQ(message(*error), c.message);
    }
}

// The counterpart of the rejection table. Each row changes something that looks like a violation
// but must pass, so a rule that becomes too strict fails here.
TEST(PersistedWorkspaceValidationTest, AcceptsWhatTheRulesAllow) {
    const std::pair<const char*, std::function<void(PersistedWorkspace&)>> cases[] = {
        {"as built", [](auto&) {}},
        {"orders in any stored order",
         [](auto& w) { std::swap(w.projects[0].sortOrder, w.projects[2].sortOrder); }},
        {"chords differing only in key text",
         [](auto& w) {
             // Keeps the first project's modifiers and changes the key text to "!". Validation of
             // a stored workspace accepts this pair, whereas validateUniqueProjectShortcuts, used
             // when planning changes, treats chords that differ only in key text as a collision.
             w.projects[2].shortcut = ShortcutChord{18, w.projects[0].shortcut->modifiers, "!"};
         }},
        {"chords differing only in the function bit",
         [](auto& w) {
             // Copies the first project's chord before adding the function bit. The copy alone
             // would be rejected as duplicateShortcut, so the added bit is the sole difference
             // that makes the pair valid.
             w.projects[2].shortcut = w.projects[0].shortcut;
             w.projects[2].shortcut->modifiers =
                 w.projects[2].shortcut->modifiers | ShortcutModifiers::function();
         }},
        {"rule origin without a rule identity",
         [](auto& w) { editor(w).assignmentOrigin = AssignmentOrigin::applicationRule(std::nullopt); }},
        {"saved frame at the largest finite x", [](auto& w) { editor(w).savedFrame->x = kWorkspaceLargest; }},
        {"two disabled rules for one application",
         [](auto& w) {
             // Switches off the editor rule and adds another rule for com.example.editor that is
             // off as well. The limit of one rule for each application counts enabled rules only,
             // and the editor record may go on referring to its rule after that rule is disabled.
             w.applicationRules[0].isEnabled = false;
             w.applicationRules.push_back(
                 {uuid("33333333-2222-3333-4444-555555555555"), "com.example.editor", kDevelopment, false});
         }},
        {"stable two-part identifier", [](auto& w) { w.applicationRules[1].bundleIdentifier = "org.app2"; }},
        {"minimal workspace", [](auto& w) { w = minimalWorkspace(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        PersistedWorkspace workspace = maximalWorkspace();
        change(workspace);
        const std::optional<E> error = workspace.validate();
        // The message is streamed only when the expectation fails, that is, when an error is
        // present. The optional is therefore not dereferenced while it is empty.
        EXPECT_EQ(error, std::nullopt) << message(*error);
    }
}

}  // namespace
}  // namespace quorvane
