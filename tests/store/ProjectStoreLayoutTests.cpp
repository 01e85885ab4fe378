/*
 * Checks how the store keeps one layout per project in step with window membership, and how it
 * vets edits to layouts, routing rules and per-window overrides. Tests assign windows through the
 * fixture, make an edit, then read the result back from the store's layouts or records. Edits
 * answer std::nullopt on success and an error otherwise, so a refusal must also leave the stored
 * state as it was. Several tests hold a binding write lease across an edit, because its validity
 * shows whether the edit stopped writers for that window.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace quorvane::testing {
namespace {

using StoreLayouts = StoreFixture;

// Hands back a copy, so a test may alter it freely and must pass it to updateProjectLayout to
// store it. A project without a layout yields a default-constructed value instead of a failure.
ProjectLayoutConfiguration storedLayoutOf(ProjectStore& store, const char* project) {
    for (const auto& layout : store.projectLayouts().get()) {
        if (layout.projectID == pid(project)) return layout;
    }
    return {};
}

TEST_F(StoreLayouts, MemberOrderFollowsMembershipAndDropsDuplicates) {
    const auto record = assign(makeWindow(10, 1));
    const auto other = assign(makeWindow(10, 2));
    store->updateMemberOrder(record, pid("personal"));
    // The same call twice must still leave one entry. The record also has to leave the "school"
    // list, where assign had put it.
    store->updateMemberOrder(record, pid("personal"));
    EXPECT_EQ(storedLayoutOf(*store, "school").memberOrder, std::vector<WindowRecordID>{other});
    EXPECT_EQ(storedLayoutOf(*store, "personal").memberOrder, std::vector<WindowRecordID>{record});
    // No layout carries this project, so the record is taken out of "personal" and added nowhere.
    store->updateMemberOrder(record, pid("nowhere"));
    EXPECT_TRUE(storedLayoutOf(*store, "personal").memberOrder.empty());
    store->updateMemberOrder(record, pid("school"));  // restore the workspace rule
}

TEST_F(StoreLayouts, LayoutMemberIsOnlyForWindowsOfTheProject) {
    auto window = makeWindow(10, 1);
    const auto record = assign(window);
    // The test clock has not advanced, which is why the focus time below equals kStartDate
    // exactly.
    store->recordFocus(window.id);
    EXPECT_FALSE(store->layoutMember(window, storedLayoutOf(*store, "personal")));
    const auto member = store->layoutMember(window, storedLayoutOf(*store, "school"));
    ASSERT_TRUE(member);
    EXPECT_EQ(member->recordID, record);
    EXPECT_FALSE(member->freeformFrame);
    EXPECT_FALSE(member->restorationFailed);
    EXPECT_FALSE(member->destinationDisplayID);
    EXPECT_EQ(member->lastFocusedAt, kStartDate);
}

TEST_F(StoreLayouts, UpdatingALayoutValidatesTheWholeWorkspaceFirst) {
    auto unknown = storedLayoutOf(*store, "school");
    // Project identifiers are compared with case: "School" is not "school", so the edit is refused
    // as an unknown project.
    unknown.projectID = pid("School");
    EXPECT_EQ(store->updateProjectLayout(unknown),
              ProjectStoreEditError(ProjectStoreError::unknownProject(pid("School"))));

    const auto window = makeWindow(10, 1);
    assign(window);
    store->beginExpectedFrameWrite(window.id, {0, 0, 300, 300});
    const auto lease = store->bindingWriteLease(window.id);
    auto missingMember = storedLayoutOf(*store, "school");
    // The window's record still belongs to "school", so a layout that omits it contradicts the
    // membership and is refused.
    missingMember.memberOrder.clear();
    const auto before = store->projectLayouts().get();
    EXPECT_EQ(store->updateProjectLayout(missingMember),
              ProjectStoreEditError(WorkspaceValidationError::invalidMemberOrder(pid("school"))));
    EXPECT_EQ(store->projectLayouts().get(), before);
    // A refused save must not disturb a frame write in progress, so the lease outlives it.
    EXPECT_TRUE(lease->isValid());
}

TEST_F(StoreLayouts, SavingAnUnchangedLayoutStopsWritersOnlyWhenTheListChanges) {
    // The rest depends on "school" starting at the front. Were it already last, saving it would
    // change nothing and its lease would survive.
    ASSERT_EQ(store->projectLayouts().get().front().projectID, pid("school"));
    const auto window = makeWindow(10, 1);
    const auto other = makeWindow(10, 2);
    assign(window);
    assign(other, "development");
    store->beginExpectedFrameWrite(window.id, {0, 0, 300, 300});
    store->beginExpectedFrameWrite(other.id, {0, 0, 300, 300});
    const auto first = store->bindingWriteLease(window.id);
    const auto otherLease = store->bindingWriteLease(other.id);

    // The first project's unchanged layout moves to the end: its windows' writers stop.
    ASSERT_EQ(store->updateProjectLayout(storedLayoutOf(*store, "school")), std::nullopt);
    EXPECT_EQ(store->projectLayouts().get().back().projectID, pid("school"));
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(otherLease->isValid());

    // Now last, the same save changes nothing.
    store->beginExpectedFrameWrite(window.id, {0, 0, 300, 300});
    // The first lease stays invalid for good here, so the second half needs a new one to observe.
    const auto second = store->bindingWriteLease(window.id);
    ASSERT_EQ(store->updateProjectLayout(storedLayoutOf(*store, "school")), std::nullopt);
    EXPECT_TRUE(second->isValid());
}

TEST_F(StoreLayouts, ReplacingRulesForgetsReferencesThatNoLongerFit) {
    const ApplicationRoutingRule rule{uuids.makeRandom(), "com.example.editor", pid("school"), true};
    ASSERT_EQ(store->replaceApplicationRules({rule}), std::nullopt);
    const auto window = makeWindow(10, 1);
    ASSERT_EQ(store->assignWindow(window, pid("school"), AssignmentOrigin::applicationRule(rule.id),
                                  std::nullopt, {}),
              std::nullopt);
    const auto record = *store->recordID(window.id);

    // Keeps the rule's id while changing its project and disabling it. The record refers to the
    // rule by id, so its origin stays intact.
    auto moved = rule;
    moved.projectID = pid("personal");
    moved.isEnabled = false;
    ASSERT_EQ(store->replaceApplicationRules({moved}), std::nullopt);
    EXPECT_EQ(recordOf(record).assignmentOrigin, AssignmentOrigin::applicationRule(rule.id));

    // With the id gone, the origin still says an application rule placed the window but no longer
    // names which. Membership does not follow the rules, so the window stays in "school".
    ASSERT_EQ(store->replaceApplicationRules({}), std::nullopt);
    EXPECT_EQ(recordOf(record).assignmentOrigin, AssignmentOrigin::applicationRule(std::nullopt));
    EXPECT_EQ(recordOf(record).membership, WindowMembership::project(pid("school")));
}

TEST_F(StoreLayouts, InvalidRulesChangeNothing) {
    const ApplicationRoutingRule rule{uuids.makeRandom(), "not stable", pid("school"), true};
    // A true value means an error came back. Apart from its fresh id, this rule differs from the
    // accepted one in the previous test only in its bundle identifier.
    EXPECT_TRUE(store->replaceApplicationRules({rule}));
    EXPECT_TRUE(store->applicationRules().get().empty());
}

TEST_F(StoreLayouts, LayoutOverrideNeedsAKnownBoundWindow) {
    const auto unknown = makeWindow(10, 9);
    EXPECT_EQ(store->setLayoutOverride(unknown.id, WindowLayoutOverride::tiled),
              ProjectStoreError::unknownWindow(unknown.id));
    const auto loose = makeWindow(10, 1);
    // Observing a window makes it known without assigning it, which turns the error from
    // unknownWindow into unassignedWindow.
    store->recordObservedWindow(loose);
    EXPECT_EQ(store->setLayoutOverride(loose.id, WindowLayoutOverride::tiled),
              ProjectStoreError::unassignedWindow(loose.id));
    const auto window = makeWindow(10, 2);
    const auto record = assign(window);
    store->beginExpectedFrameWrite(window.id, {0, 0, 300, 300});
    const auto lease = store->bindingWriteLease(window.id);
    ASSERT_EQ(store->setLayoutOverride(window.id, WindowLayoutOverride::floating), std::nullopt);
    EXPECT_EQ(recordOf(record).layoutOverride, WindowLayoutOverride::floating);
    // An accepted override stops the window's current writer, whose frame was chosen under the
    // previous setting.
    EXPECT_FALSE(lease->isValid());
}

}  // namespace
}  // namespace quorvane::testing
