/*
 * Checks how the store tells frames it wrote itself from frames a user chose, and which stored
 * frames follow an observation. A write begins, which yields a token and, for a bound window, a
 * lease and an expected frame; it is completed with that token and then matches observed frames
 * for a short while. Plain captures update the saved frame and, for windows laid out freely, the
 * freeform frame too. The tests drive the clock by hand, since expiry depends on elapsed time.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace quorvane::testing {
namespace {

using StoreFrames = StoreFixture;

// Only x varies, so one number names a frame in these tests. frameAt(100) equals the frame a
// window from makeWindow starts with.
CodableFrame frameAt(double x) {
    return {x, 100, 800, 600};
}

WindowDescriptor movedTo(WindowDescriptor window, double x) {
    window.frame = Rect(x, 100, 800, 600);
    return window;
}

// Works on a copy of the project's layout and hands it back through the store's own update. The
// ASSERT leaves only this helper when it fails, not the calling test.
void setPreset(ProjectStore& store, const char* project, LayoutPreset preset,
               std::vector<std::string> floating = {}) {
    const auto layouts = store.projectLayouts().get();  // the update replaces the store's list
    for (auto layout : layouts) {
        if (layout.projectID != pid(project)) continue;
        layout.preset = preset;
        layout.floatingApplicationBundleIdentifiers = std::move(floating);
        ASSERT_EQ(store.updateProjectLayout(layout), std::nullopt);
    }
}

// A window without a record gets neither an expected frame nor a lease; its generation still rises
// to one. The same call clears out writes whose time is up, here the other window's.
TEST_F(StoreFrames, BeginOnAnUnboundWindowOnlyCountsAndPrunes) {
    const auto bound = makeWindow(10, 1);
    assign(bound);
    store->beginExpectedFrameWrite(bound.id, frameAt(0));
    const auto boundLease = store->bindingWriteLease(bound.id);
    advance(5);  // the bound window's write expires exactly now
    const auto loose = makeWindow(10, 2);
    store->recordObservedWindow(loose);
    store->beginExpectedFrameWrite(loose.id, frameAt(0));
    EXPECT_EQ(store->frameWriteGenerations().get().at(loose.id), 1u);
    EXPECT_TRUE(store->expectedFrameWrites().get().empty());
    EXPECT_FALSE(store->bindingWriteLease(loose.id));
    // The pruned write was never completed, so its lease ends with it.
    EXPECT_FALSE(boundLease->isValid());
    EXPECT_FALSE(store->bindingWriteLease(bound.id));
}

// A layout run writes one window after another; the first write's time running out while later ones begin
// does not end its lease, which the run's final check reads. A write still in flight loses it (above).
TEST_F(StoreFrames, ACompletedWriteKeepsItsLeaseWhenItsTimeRunsOut) {
    const auto first = makeWindow(10, 1);
    const auto second = makeWindow(10, 2);
    assign(first);
    assign(second);
    const auto token = store->beginExpectedFrameWrite(first.id, frameAt(0));
    const auto lease = store->bindingWriteLease(first.id);
    const auto observed = movedTo(first, 0);
    // Completion starts a shorter time of two seconds and, unlike an expiry in flight, lets the
    // lease outlive the entry.
    store->completeExpectedFrameWrite(token, first.id, *store->recordID(first.id), &observed, true);
    advance(2);  // the completed write expires exactly now
    store->beginExpectedFrameWrite(second.id, frameAt(900));
    EXPECT_FALSE(store->expectedFrameWrites().get().contains(first.id));
    // The entry is pruned by the second window's begin, yet the lease stays valid and can still be
    // fetched from the store.
    EXPECT_FALSE(store->isExpectedFrameWrite(first.id));
    EXPECT_TRUE(lease->isValid());
    EXPECT_EQ(store->bindingWriteLease(first.id), lease);

    // A newer write for the window still ends it.
    store->beginExpectedFrameWrite(first.id, frameAt(5));
    EXPECT_FALSE(lease->isValid());
}

TEST_F(StoreFrames, ASecondBeginCarriesTheLastEightFramesAndStopsTheFirstWriter) {
    const auto window = makeWindow(10, 1);
    assign(window);
    const auto first = store->beginExpectedFrameWrite(window.id, frameAt(1));
    const auto firstLease = store->bindingWriteLease(window.id);
    // Each begin supersedes the one before and carries its frames along, so late events from an
    // earlier write are still recognised. Older frames fall off once eight are held.
    for (int i = 2; i <= 5; ++i) store->beginExpectedFrameWrite(window.id, frameAt(i));
    const auto last = store->beginExpectedFrameWrite(window.id, frameAt(6));
    const auto& write = store->expectedFrameWrites().get().at(window.id);
    ASSERT_EQ(write.frames.size(), 8u);
    EXPECT_EQ(write.frames.back(), frameAt(6));
    // Just ahead of the newest target stands the frame the window had before the write, x 100
    // throughout, since no move was reported.
    EXPECT_EQ(write.frames[write.frames.size() - 2], frameAt(100));  // observed before the write
    EXPECT_EQ(store->frameWriteGenerations().get().at(window.id), 6u);
    EXPECT_FALSE(firstLease->isValid());

    const auto record = *store->recordID(window.id);
    const auto observed = movedTo(window, 6);
    // The first token is no longer the latest, so completing with it does nothing and the write
    // stays in flight. Otherwise a slow first writer would end the wait for the last one.
    store->completeExpectedFrameWrite(first, window.id, record, &observed, true);
    EXPECT_TRUE(store->expectedFrameWrites().get().at(window.id).inFlight);
    store->completeExpectedFrameWrite(last, window.id, record, &observed, true);
    EXPECT_FALSE(store->expectedFrameWrites().get().at(window.id).inFlight);
}

TEST_F(StoreFrames, AFullTableEvictsTheEarliestExpiry) {
    std::vector<WindowDescriptor> windows;
    // One window more than the table holds, so the last begin has to push an entry out.
    for (std::uint64_t i = 0; i < 257; ++i) {
        windows.push_back(makeWindow(10, i + 1));
        assign(windows.back());
    }
    for (std::uint64_t i = 0; i < 256; ++i) {
        store->beginExpectedFrameWrite(windows[i].id, frameAt(0));
        // Gives each write its own expiry. The whole loop takes 0.256 seconds, far below the five
        // seconds a write lasts, so nothing goes by running out of time.
        advance(0.001);
    }
    // Fetched before the eviction, as proof that the evicted write's lease is ended and not just
    // dropped from the table.
    const auto oldest = store->bindingWriteLease(windows[0].id);
    store->beginExpectedFrameWrite(windows[256].id, frameAt(0));
    EXPECT_EQ(store->expectedFrameWrites().get().size(), 256u);
    EXPECT_FALSE(store->expectedFrameWrites().get().contains(windows[0].id));
    EXPECT_FALSE(oldest->isValid());
}

TEST_F(StoreFrames, InFlightEventsAreOwnAndCompletedFramesMatchWithinThreePointsForTwoSeconds) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    const auto token = store->beginExpectedFrameWrite(window.id, frameAt(300));
    EXPECT_TRUE(store->isExpectedFrameWrite(window.id));
    // While a write is in flight any frame counts as its result, even 999 against the requested
    // 300, because a window may pass through other places on the way.
    EXPECT_TRUE(store->matchesExpectedFrameWrite(window.id, record, frameAt(999)));

    const auto observed = movedTo(window, 300);
    store->completeExpectedFrameWrite(token, window.id, record, &observed, true);
    EXPECT_FALSE(store->isExpectedFrameWrite(window.id));
    // After completion the tolerance applies: 303 is 3 points off and still matches, 303.5 does
    // not. Once two seconds have passed, not even the exact frame does.
    EXPECT_TRUE(store->matchesExpectedFrameWrite(window.id, record, frameAt(303)));
    EXPECT_FALSE(store->matchesExpectedFrameWrite(window.id, record, frameAt(303.5)));
    advance(2);
    EXPECT_FALSE(store->matchesExpectedFrameWrite(window.id, record, frameAt(300)));
}

TEST_F(StoreFrames, ExpiriesFollowTheMonotonicClockNotTheDate) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->beginExpectedFrameWrite(window.id, frameAt(300));
    clock.setWallNow(WallTime{kStartDate + 3600});  // the date jumps ahead; no time passed
    EXPECT_TRUE(store->isExpectedFrameWrite(window.id));
    clock.setWallNow(WallTime{kStartDate - 3600});
    // These five elapsed seconds end the write, although the date now reads an hour before the
    // start.
    advance(5);
    EXPECT_FALSE(store->isExpectedFrameWrite(window.id));
    EXPECT_FALSE(store->matchesExpectedFrameWrite(window.id, record, frameAt(300)));
}

TEST_F(StoreFrames, AMatchForAnotherRecordDropsTheEntry) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->beginExpectedFrameWrite(window.id, frameAt(300));
    const WindowRecordID other{uuids.makeRandom()};
    // Asking on behalf of a different record shows that the entry is stale, and the question
    // itself removes it. The next line therefore fails even for the right record and the exact
    // frame, while the lease is still there.
    EXPECT_FALSE(store->matchesExpectedFrameWrite(window.id, other, frameAt(300)));
    EXPECT_FALSE(store->matchesExpectedFrameWrite(window.id, record, frameAt(300)));
    EXPECT_TRUE(store->bindingWriteLease(window.id));
}

// savedFrameFollows tells whether the record takes over the observed frame; leavesRecovery tells
// whether it leaves both waiting sets.
struct CompletionCase {
    const char* name;
    bool awaitingRecovery;
    bool verified;
    bool withDescriptor;
    bool savedFrameFollows;
    bool leavesRecovery;
};

class FrameWriteCompletion : public StoreFixture, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(FrameWriteCompletion, KeepsAFrameStillToBeRestoredUnlessVerified) {
    const auto& param = GetParam();
    const auto window = makeWindow(10, 1);
    auto record = assign(window);
    if (param.awaitingRecovery) {
        // Unbinding and matching the record again is what puts it in the queue for frame recovery.
        store->unbindWindow(window.id);
        ASSERT_EQ(store->applyRecoveryMatches({match(record, window.id)}), std::nullopt);
    }
    // Done in all cases, so even the plain one has a pending restoration that only a verified
    // completion may end.
    store->markFreeformRestorationPending({record});
    const auto token = store->beginExpectedFrameWrite(window.id, frameAt(300));
    // One point off the requested 300, so the checks can tell the observed frame from the
    // requested one.
    const auto observed = movedTo(window, 301);
    store->completeExpectedFrameWrite(token, window.id, record, param.withDescriptor ? &observed : nullptr,
                                      param.verified);
    EXPECT_EQ(recordOf(record).savedFrame == frameAt(301), param.savedFrameFollows);
    EXPECT_EQ(!store->recordsAwaitingFrameRecovery().get().contains(record) &&
                  !store->freeformRestorationPending().get().contains(record),
              param.leavesRecovery);
    if (param.withDescriptor) {
        EXPECT_EQ(store->framesByWindowID().get().at(window.id), frameAt(301));
        EXPECT_EQ(store->expectedFrameWrites().get().at(window.id).frames.back(), frameAt(301));
    }
}

// An unverified result must not overwrite a frame that still has to be restored, so in recovery
// the saved frame stays and so does the wait. Outside frame recovery the saved frame follows even
// unverified. A verified completion without a descriptor ends the wait but has no frame to save.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameWriteCompletion,
    ::testing::Values(CompletionCase{"verifiedInRecovery", true, true, true, true, true},
                      CompletionCase{"unverifiedInRecovery", true, false, true, false, false},
                      CompletionCase{"unverifiedPlain", false, false, true, true, false},
                      CompletionCase{"verifiedWithoutDescriptor", true, true, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFrames, CompletionAfterARebindChangesNothing) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    const auto token = store->beginExpectedFrameWrite(window.id, frameAt(300));
    // Bound again, to another record (a window that had a record gets no new one).
    const auto other = makeWindow(10, 2);
    const auto otherRecord = assign(other);
    // Frees the second record so that the first window can take it; a record that has a window
    // would be refused.
    store->unbindWindow(other.id);
    store->unbindWindow(window.id);
    ASSERT_TRUE(store->bindWindow(window.id, otherRecord));
    const auto observed = movedTo(window, 300);
    // Token and record both belong to the binding that is gone, so the first record must keep its
    // original frame at 100.
    store->completeExpectedFrameWrite(token, window.id, record, &observed, true);
    EXPECT_EQ(recordOf(record).savedFrame, frameAt(100));
}

// follows speaks of the freeform frame alone; the saved frame is expected to follow in all cases.
struct FreeformCase {
    const char* name;
    LayoutPreset preset;
    std::vector<std::string> floating;
    WindowLayoutOverride layoutOverride;
    bool unassigned;
    bool follows;
};

class FreeformFrameFollowing : public StoreFixture, public ::testing::WithParamInterface<FreeformCase> {};

TEST_P(FreeformFrameFollowing, OnlyWindowsLaidOutFreelyFollowTheObservedFrame) {
    const auto& param = GetParam();
    setPreset(*store, "school", param.preset, param.floating);
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    if (param.unassigned) {
        ASSERT_TRUE(store->unassignWindow(window.id));
    }
    // Set after the assignment, because the override belongs to the window's record. It is checked
    // against the preset and the list of floating applications.
    ASSERT_EQ(store->setLayoutOverride(window.id, param.layoutOverride), std::nullopt);
    ASSERT_TRUE(store->captureWindowFrame(movedTo(window, 250)));
    EXPECT_EQ(recordOf(record).savedFrame, frameAt(250));
    EXPECT_EQ(recordOf(record).freeformFrame == frameAt(250), param.follows);
}

// The window's own override outranks the list of floating applications, and the list outranks a
// tiling preset. A window without a project follows freely even though the preset tiles.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeformFrameFollowing,
    ::testing::Values(
        FreeformCase{
            "tiledPreset", LayoutPreset::masterAndStack, {}, WindowLayoutOverride::automatic, false, false},
        FreeformCase{
            "freeformPreset", LayoutPreset::freeform, {}, WindowLayoutOverride::automatic, false, true},
        FreeformCase{"floatingApplication",
                     LayoutPreset::masterAndStack,
                     {"com.example.editor"},
                     WindowLayoutOverride::automatic,
                     false,
                     true},
        FreeformCase{"tiledOverrideBeatsFloatingApplication",
                     LayoutPreset::masterAndStack,
                     {"com.example.editor"},
                     WindowLayoutOverride::tiled,
                     false,
                     false},
        FreeformCase{
            "unassigned", LayoutPreset::masterAndStack, {}, WindowLayoutOverride::automatic, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFrames, AFrameSeenWhilePausedUpdatesOnlyTheSavedFrame) {
    setPreset(*store, "school", LayoutPreset::freeform);
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->pauseGeometry();
    // A capture during the pause still reports success and saves the frame, but records no
    // topology generation and leaves the freeform frame at 100. After resuming, the next capture
    // updates it.
    ASSERT_TRUE(store->captureWindowFrame(movedTo(window, 250)));
    EXPECT_FALSE(store->frameTopologyGenerations().get().contains(window.id));
    EXPECT_EQ(recordOf(record).savedFrame, frameAt(250));
    EXPECT_EQ(recordOf(record).freeformFrame, frameAt(100));
    store->resumeGeometry();
    ASSERT_TRUE(store->captureWindowFrame(movedTo(window, 260)));
    EXPECT_EQ(recordOf(record).freeformFrame, frameAt(260));
}

TEST_F(StoreFrames, CaptureForAnotherExpectedRecordOnlyRecordsTheObservation) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    // The caller names the record it expects. The window is bound to another, so the call returns
    // false and leaves the record alone, though the observed frame is noted for the window.
    EXPECT_FALSE(store->captureWindowFrame(movedTo(window, 250), WindowRecordID{uuids.makeRandom()}));
    EXPECT_EQ(store->framesByWindowID().get().at(window.id), frameAt(250));
    EXPECT_EQ(recordOf(record).savedFrame, frameAt(100));
}

TEST_F(StoreFrames, AcceptingARestoredFrameEndsBothRecoveries) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->markFreeformRestorationPending({record});
    auto minimized = movedTo(window, 250);
    minimized.isMinimized = true;
    // A minimized window does not show where it will lie, so its frame cannot end the restoration.
    // The same frame reported without that state does.
    store->acceptRestoredFrame(minimized);
    EXPECT_TRUE(store->freeformRestorationPending().get().contains(record));
    store->acceptRestoredFrame(movedTo(window, 250));
    EXPECT_FALSE(store->freeformRestorationPending().get().contains(record));
    EXPECT_EQ(recordOf(record).savedFrame, frameAt(250));
}

// An observation of a bound window must never break the workspace's rules, whatever it reports.
TEST_F(StoreFrames, ASyntheticBundleIdentifierKeepsTheStableOneAndItsRule) {
    const ApplicationRoutingRule rule{uuids.makeRandom(), "com.example.editor", pid("school"), true};
    ASSERT_EQ(store->replaceApplicationRules({rule}), std::nullopt);
    const auto window = makeWindow(10, 1);
    ASSERT_EQ(store->assignWindow(window, pid("school"), AssignmentOrigin::applicationRule(rule.id),
                                  std::nullopt, {}),
              std::nullopt);
    const auto record = *store->recordID(window.id);

    auto anonymous = movedTo(window, 250);
    // An empty identifier would turn into a synthetic one. Storing that would part the record from
    // its rule, so the known identifier and the reference to the rule both stay.
    anonymous.bundleIdentifier = "";
    ASSERT_TRUE(store->captureWindowFrame(anonymous));
    EXPECT_EQ(recordOf(record).fingerprint.bundleIdentifier, "com.example.editor");
    EXPECT_EQ(recordOf(record).assignmentOrigin, AssignmentOrigin::applicationRule(rule.id));

    auto renamed = movedTo(window, 260);
    // A real but different identifier is taken over. The rule no longer fits the window, so the
    // origin still says it came from a rule but no longer names which.
    renamed.bundleIdentifier = "org.example.other";
    ASSERT_TRUE(store->captureWindowFrame(renamed));
    EXPECT_EQ(recordOf(record).fingerprint.bundleIdentifier, "org.example.other");
    EXPECT_EQ(recordOf(record).assignmentOrigin, AssignmentOrigin::applicationRule(std::nullopt));
}

TEST_F(StoreFrames, ARuleAssignmentThatDoesNotFitTheWindowKeepsNoRuleReference) {
    const ApplicationRoutingRule rule{uuids.makeRandom(), "org.example.other", pid("school"), true};
    ASSERT_EQ(store->replaceApplicationRules({rule}), std::nullopt);
    const auto window = makeWindow(10, 1);
    // The assignment itself succeeds. Only the reference is dropped, since the rule is for another
    // application than the window's, com.example.editor.
    ASSERT_EQ(store->assignWindow(window, pid("school"), AssignmentOrigin::applicationRule(rule.id),
                                  std::nullopt, {}),
              std::nullopt);
    EXPECT_EQ(recordOf(*store->recordID(window.id)).assignmentOrigin,
              AssignmentOrigin::applicationRule(std::nullopt));
}

}  // namespace
}  // namespace quorvane::testing
