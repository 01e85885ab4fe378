/*
 * Pins the exact text that message gives for the validation errors. One table pairs an error,
 * built by a factory function or straight from its kind, with the sentence expected for it, and a
 * loop compares them. The texts are matched character by character, so rewording a message means
 * changing its row here as well.
 */
#include "model/WorkspaceValidationError.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

TEST(WorkspaceValidationErrorTest, EveryCaseHasItsFixedMessage) {
    using E = WorkspaceValidationError;
    using Kind = E::Kind;
    // Parsed from lower-case text, while the messages below show the ID in upper case: the text is
    // made from the value, not kept from the input.
    const WindowRecordID record{*Uuid::parse("6f9619ff-8b86-d011-b42d-00cf4fc964ff")};
    const std::pair<E, std::string> cases[] = {
        {E::unsupportedSchemaVersion(-3), "Workspace schema version -3 is not supported."},
        {E::unknownProject(ProjectID{"x"}), "Workspace refers to an unknown project."},
        {E::duplicateRecordID(record),
         "Workspace contains duplicate window record 6F9619FF-8B86-D011-B42D-00CF4FC964FF."},
        {E::invalidFingerprint(record, "role"),
         "Window record 6F9619FF-8B86-D011-B42D-00CF4FC964FF has an invalid role fingerprint value."},
        {E::invalidDate("savedAt"), "Workspace field savedAt contains an invalid date."},
        {E::invalidExclusion(record),
         "An Unassigned exclusion must be manual, unfocused, and have no Quorvane-owned minimization."},
        {E::invalidRuleReference(record),
         "An automatic assignment refers to a missing or different application's rule."},
        {E::invalidMemberOrder(ProjectID{"x"}),
         "Layout order must contain each project member exactly once."},
        {E::invalidProjectDefinition(ProjectID{"x"}),
         "A project has an invalid name, symbol, color, order, or shortcut."},
        {E{Kind::invalidFrame}, "A saved frame must contain finite coordinates and a positive size."},
        {E{Kind::invalidDisplayCatalog}, "Display identity keys must be unique."},
        {E{Kind::invalidDisplayTopology},
         "Display topology must contain a canonical, nonempty set of known identities."},
        {E{Kind::invalidDisplayPlacement},
         "Display placement must have valid geometry, finite fractions, and unique keys."},
        {E{Kind::invalidDisplayReference},
         "Display state refers to an unknown or excluded record, project, display, or arrangement."},
        {E{Kind::invalidDisplayArrangement},
         "Save at most 16 named arrangements with one per topology and valid project settings."},
        {E{Kind::invalidRuleBundleIdentifier},
         "Application rules and layout defaults require a stable application ID."},
        {E{Kind::duplicateRuleID}, "Workspace contains duplicate application rule identifiers."},
        {E{Kind::duplicateEnabledRule}, "Only one enabled rule is allowed for each application."},
        {E{Kind::invalidProjectLayouts},
         "Workspace must contain one layout configuration for every project."},
        {E{Kind::invalidLayoutConfiguration},
         "Layout ratios must be 0.20\u20130.80 and gaps/margins 0\u2013200 finite points, with unique "
         "floating applications."},
        {E{Kind::noProjects}, "Workspace must contain at least one project."},
        {E{Kind::duplicateProjectID}, "Project identifiers must be unique."},
        {E{Kind::invalidProjectOrder}, "Project sort orders must be unique and contiguous."},
        {E{Kind::duplicateShortcut}, "Each configured project shortcut must be unique."},
    };
    // EXPECT goes on after a mismatch, so one run reports all the rows whose text differs.
    for (const auto& [error, text] : cases) EXPECT_EQ(message(error), text);
}

}  // namespace
}  // namespace quorvane
