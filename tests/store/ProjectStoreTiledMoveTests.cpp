/*
 * Checks the store edits that move windows between displays: a swap of two windows in a freeform
 * layout, and a move of one window in a tiled layout, which a checkpoint taken beforehand can
 * undo. Each edit returns an error or nothing, and the tests then read back the stored layout,
 * records and working placements. Placements depend on the display capture topology, which pausing
 * geometry clears, so two tests pause first to see what happens without it.
 */
#include <gtest/gtest.h>

#include "DisplayFixture.h"

namespace quorvane::testing {
namespace {

class TiledMoves : public DisplayFixture {
protected:
    void SetUp() override {
        // Both windows belong to process 10 and differ by hash. Their frames are the starting
        // values that the swaps exchange and that the moves take their size from.
        first = assign(makeWindow(10, 1, {10, 30, 800, 600}));
        second = assign(makeWindow(10, 2, {1500, 10, 700, 500}));
    }

    WindowRecordID first;
    WindowRecordID second;
};

TEST_F(TiledMoves, ASwapNeedsAFreeformLayoutOfTheActiveProjectAndExactlyTwoWindows) {
    const WorkspaceValidationError invalid{WorkspaceValidationError::Kind::invalidLayoutConfiguration};
    auto configuration = layoutOf("school");
    const std::map<WindowRecordID, CodableFrame> frames{{first, {1500, 10, 700, 500}},
                                                        {second, {10, 30, 800, 600}}};
    const std::map<WindowRecordID, std::uint32_t> displays{{first, 2}, {second, 1}};
    EXPECT_EQ(store->commitWindowSwap(configuration, frames, displays), invalid);  // masterAndStack
    configuration.preset = LayoutPreset::freeform;
    EXPECT_EQ(store->commitWindowSwap(configuration, {{first, {0, 30, 10, 10}}}, {{first, 1}}), invalid);
    // The duplicate goes into a copy, because the calls below still need the valid configuration.
    auto repeated = configuration;
    repeated.memberOrder.push_back(first);
    EXPECT_EQ(store->commitWindowSwap(repeated, frames, displays), invalid);
    // Only the first frame has a width of 0; one bad frame rejects the whole swap.
    EXPECT_EQ(
        store->commitWindowSwap(configuration, {{first, {0, 0, 0, 10}}, {second, {0, 30, 10, 10}}}, displays),
        WorkspaceValidationError{WorkspaceValidationError::Kind::invalidFrame});
    // Layout and frames are acceptable again here, and only the second display lacks a resolved
    // identity, so the error must come from the placement.
    auto unresolved = *store->displayCaptureTopology().get();
    unresolved.signature.displays[1].identity = DisplayIdentityResolution::newIdentity();
    store->setDisplayCaptureTopology(unresolved);
    EXPECT_EQ(store->commitWindowSwap(configuration, frames, displays),
              WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayPlacement});
    // After all the rejected calls the first window still has its frame from SetUp: a failed swap
    // must not leave part of its values behind.
    EXPECT_EQ(recordOf(first).freeformFrame, (CodableFrame{10, 30, 800, 600}));
}

TEST_F(TiledMoves, ASwapStoresFramesOrderAndOneExplicitPlacementEach) {
    auto configuration = layoutOf("school");
    configuration.preset = LayoutPreset::freeform;
    // The caller supplies the new order as part of the configuration, and the store keeps it as
    // given.
    configuration.memberOrder = {second, first};
    ASSERT_EQ(
        store->commitWindowSwap(configuration, {{first, {1500, 10, 700, 500}}, {second, {10, 30, 800, 600}}},
                                {{first, 2}, {second, 1}}),
        std::nullopt);
    EXPECT_EQ(layoutOf("school").memberOrder, (std::vector<WindowRecordID>{second, first}));
    EXPECT_EQ(recordOf(first).freeformFrame, (CodableFrame{1500, 10, 700, 500}));
    EXPECT_TRUE(store->freeformRestorationPending().get().contains(second));
    ASSERT_EQ(workingOf(first).size(), 1u);
    // The call names display 2 by number, while the placement records the identity of that
    // display.
    EXPECT_EQ(workingOf(first)[0].checkpoint.placement.intendedDisplayID, right);
    EXPECT_EQ(workingOf(first)[0].checkpoint.placement.provenance,
              WindowDisplayPlacement::Provenance::explicit_);
}

TEST_F(TiledMoves, ASwapWithoutACaptureKeyLeavesWorkingPlacements) {
    // Pausing drops the capture topology, and with it the key that a working placement needs.
    store->pauseGeometry();
    auto configuration = layoutOf("school");
    configuration.preset = LayoutPreset::freeform;
    ASSERT_EQ(
        store->commitWindowSwap(configuration, {{first, {1500, 10, 700, 500}}, {second, {10, 30, 800, 600}}},
                                {{first, 2}, {second, 1}}),
        std::nullopt);
    // The missing key is no error: the swap succeeds and the window still awaits restoration, but
    // no placement is recorded.
    EXPECT_TRUE(store->displayState().get().workingPlacements.empty());
    EXPECT_TRUE(store->freeformRestorationPending().get().contains(first));
}

TEST_F(TiledMoves, AMoveWithoutAPlacementUsesTheTargetOriginAndTheFreeformSize) {
    // The target is 300 by 200 at 1600,50. With no earlier placement the move takes its origin but
    // not its size, giving 1600,50 with the 800 by 600 from SetUp.
    ASSERT_EQ(store->applyTiledMove(layoutOf("school"), first, 2, Rect(1600, 50, 300, 200)), std::nullopt);
    ASSERT_EQ(workingOf(first).size(), 1u);
    const auto placement = workingOf(first)[0].checkpoint.placement;
    EXPECT_EQ(placement.intendedDisplayID, right);
    EXPECT_EQ(placement.desiredFrame, (CodableFrame{1600, 50, 800, 600}));
}

TEST_F(TiledMoves, AMoveOfAPlacedWindowKeepsItsSizeAndArrangement) {
    // Gives the window a placement on display 1 for the next move to start from.
    ASSERT_EQ(store->applyTiledMove(layoutOf("school"), first, 1, Rect(100, 100, 300, 200)), std::nullopt);
    ASSERT_EQ(store->applyTiledMove(layoutOf("school"), first, 2, Rect(1700, 300, 300, 200)), std::nullopt);
    const auto placement = workingOf(first)[0].checkpoint.placement;
    EXPECT_EQ(placement.intendedDisplayID, right);
    EXPECT_EQ(placement.desiredFrame.width, 800);
    EXPECT_EQ(placement.desiredFrame.height, 600);
    // A window that already has a placement does not simply take the target's origin, so x must
    // differ from 1700. The exact value is left open.
    EXPECT_NE(placement.desiredFrame.x, 1700);
}

TEST_F(TiledMoves, ACheckpointUndoesTheMoveAndItsOrder) {
    ASSERT_EQ(store->applyTiledMove(layoutOf("school"), first, 1, Rect(100, 100, 300, 200)), std::nullopt);
    const auto original = layoutOf("school");
    // Taken after the first move, so that there is a placement to return to, and before the second
    // move replaces it.
    const auto checkpoint = store->tiledLayoutMoveCheckpoint(first);
    ASSERT_TRUE(checkpoint.placement);
    auto reordered = original;
    reordered.memberOrder = {second, first};
    ASSERT_EQ(store->applyTiledMove(reordered, first, 2, Rect(1600, 50, 300, 200)), std::nullopt);
    // The undo has two sources: the original configuration brings back the member order, the
    // checkpoint the placement.
    ASSERT_EQ(store->restoreTiledLayoutMoveCheckpoint(original, first, checkpoint), std::nullopt);
    EXPECT_EQ(layoutOf("school").memberOrder, original.memberOrder);
    EXPECT_EQ(workingOf(first), std::vector<WorkingWindowDisplayPlacement>{*checkpoint.placement});

    auto far = checkpoint;
    // Index 7 lies past the end of the list; the placement is then put last instead of being
    // refused.
    far.index = 7;
    ASSERT_EQ(store->restoreTiledLayoutMoveCheckpoint(original, first, far), std::nullopt);
    EXPECT_EQ(store->displayState().get().workingPlacements.back(), *checkpoint.placement);

    auto foreign = checkpoint;
    // A checkpoint is valid only for its own window, so a placement that names another record is
    // rejected.
    foreign.placement->recordID = second;
    EXPECT_EQ(store->restoreTiledLayoutMoveCheckpoint(original, first, foreign),
              ProjectStoreEditError(
                  WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayPlacement}));
}

TEST_F(TiledMoves, ACheckpointWithoutAKeyRestoresTheOrderOnly) {
    store->pauseGeometry();
    const auto checkpoint = store->tiledLayoutMoveCheckpoint(first);
    EXPECT_EQ(checkpoint, TiledLayoutMoveCheckpointSnapshot{});
    store->resumeGeometry();
    // The pause cleared the topology, so it is set again before the move, which needs it to record
    // a placement.
    store->setDisplayCaptureTopology(snapshot);
    ASSERT_EQ(store->applyTiledMove(layoutOf("school"), first, 2, Rect(1600, 50, 300, 200)), std::nullopt);
    ASSERT_EQ(store->restoreTiledLayoutMoveCheckpoint(layoutOf("school"), first, checkpoint), std::nullopt);
    // The move's placement survives. A checkpoint taken without a key cannot tell whether one
    // existed before, so restoring it must not remove any.
    EXPECT_EQ(workingOf(first).size(), 1u);
}

TEST_F(TiledMoves, AFreeformConfigurationIsNoTiledMove) {
    auto configuration = layoutOf("school");
    // The reverse of the swap's rule: a swap demands the freeform preset, a tiled move refuses it.
    configuration.preset = LayoutPreset::freeform;
    EXPECT_EQ(store->applyTiledMove(configuration, first, 1, Rect(100, 100, 300, 200)),
              ProjectStoreEditError(
                  WorkspaceValidationError{WorkspaceValidationError::Kind::invalidLayoutConfiguration}));
}

}  // namespace
}  // namespace quorvane::testing
