/*
 * Checks what the store remembers about where windows lie on the displays. Capturing a frame
 * writes a working placement for the current display topology, provided the window is laid out
 * freely and nothing stands against the capture. Recovery states run alongside: they keep the
 * place a window came from while a new target is pending, and are marked and discarded through
 * placements. The last tests cover refused edits and the project defaults.
 */
#include <gtest/gtest.h>

#include <functional>

#include "DisplayFixture.h"

namespace quorvane::testing {
namespace {

using DisplayPlacements = DisplayFixture;

WindowDescriptor at(WindowDescriptor window, Rect frame) {
    window.frame = frame;
    return window;
}

// The freeform preset is set before the assignment, so the captured frame counts as the window's
// own choice of place and becomes the desired frame.
TEST_F(DisplayPlacements, CapturingAFreeformWindowRecordsWhereItLies) {
    setPreset("school", LayoutPreset::freeform);
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    ASSERT_TRUE(store->captureWindowFrame(at(window, {100, 125, 640, 400})));
    const auto working = workingOf(record);
    ASSERT_EQ(working.size(), 1u);
    const auto& placement = working[0].checkpoint.placement;
    EXPECT_EQ(working[0].checkpoint.topology, key);
    EXPECT_EQ(placement.intendedDisplayID, left);
    EXPECT_EQ(placement.desiredFrame, (CodableFrame{100, 125, 640, 400}));
    // The fraction is the offset from the usable area's edge divided by the room left over. The
    // usable area is 1440 by 875 with its top at 25, so a 640 by 400 window at 100, 125 gives 100
    // / (1440 - 640) across and (125 - 25) / (875 - 400) down.
    EXPECT_DOUBLE_EQ(placement.horizontalFraction, 100.0 / 800.0);
    EXPECT_DOUBLE_EQ(placement.verticalFraction, 100.0 / 475.0);
    EXPECT_EQ(placement.provenance, WindowDisplayPlacement::Provenance::inferred);

    // As wide as the usable area: the fraction is 0.5.
    ASSERT_TRUE(store->captureWindowFrame(at(window, {0, 125, 1440, 400})));
    // The second capture replaces the entry for this record and topology instead of adding one.
    // With no room left over across, the division above has no meaning, hence the fixed middle
    // value.
    EXPECT_EQ(workingOf(record).size(), 1u);
    EXPECT_DOUBLE_EQ(workingOf(record)[0].checkpoint.placement.horizontalFraction, 0.5);
}

TEST_F(DisplayPlacements, ATiledWindowKeepsItsDesiredFrame) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);  // freeform frame 100,100,800,600 taken at assignment
    // No preset is set here, so the layout decides this frame. The placement is still written, but
    // it keeps the freeform frame as the desired one.
    ASSERT_TRUE(store->captureWindowFrame(at(window, {10, 30, 700, 500})));
    EXPECT_EQ(workingOf(record)[0].checkpoint.placement.desiredFrame, (CodableFrame{100, 100, 800, 600}));
}

// Each case takes a window that would be captured and spoils one condition. The function gets the
// descriptor by reference, so it can also change the frame about to be reported.
struct NoCaptureCase {
    const char* name;
    std::function<void(DisplayFixture&, ProjectStore&, WindowDescriptor&)> arrange;
};

class CaptureRefusals : public DisplayFixture, public ::testing::WithParamInterface<NoCaptureCase> {};

TEST_P(CaptureRefusals, LeaveTheWorkingPlacementsAlone) {
    setPreset("school", LayoutPreset::freeform);
    auto window = makeWindow(10, 1);
    assign(window);
    // The same frame that the first test captures successfully, so an empty result below comes
    // from the arranged obstacle.
    window.frame = Rect(100, 125, 640, 400);
    GetParam().arrange(*this, *store, window);
    // The result is left aside: what counts here is that no working placement appears, whatever
    // else the capture updates.
    store->captureWindowFrame(window);
    EXPECT_TRUE(store->displayState().get().workingPlacements.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureRefusals,
    ::testing::Values(NoCaptureCase{"paused", [](auto&, ProjectStore& s, auto&) { s.pauseGeometry(); }},
                      NoCaptureCase{"mirrored",
                                    [](auto&, ProjectStore& s, auto&) {
                                        // The topology is copied, changed and set again, because
                                        // the store hands it out for reading.
                                        auto mirrored = *s.displayCaptureTopology().get();
                                        mirrored.topologyKey->mode = DisplayTopologyKey::Mode::mirrored;
                                        s.setDisplayCaptureTopology(mirrored);
                                    }},
                      NoCaptureCase{"inactiveProject", [](auto&, ProjectStore& s,
                                                          auto&) { s.setActiveProjectID(pid("personal")); }},
                      NoCaptureCase{"ownedMinimized",
                                    [](auto&, ProjectStore& s, WindowDescriptor& w) {
                                        (void)s.setOwnedMinimizedState(true, w.id);
                                    }},
                      NoCaptureCase{"straddlesTheUsableEdge",
                                    [](auto&, ProjectStore&, WindowDescriptor& w) {
                                        // The top at 10 lies above the usable area, which starts
                                        // at 25, while the rest of the window is inside it.
                                        w.frame = Rect(100, 10, 640, 400);
                                    }},
                      NoCaptureCase{"ownWrite",
                                    [](auto&, ProjectStore& s, WindowDescriptor& w) {
                                        // The reported frame is the one the store itself expects
                                        // from a write in flight, so it says nothing about where
                                        // the user wants the window.
                                        s.beginExpectedFrameWrite(w.id, {100, 125, 640, 400});
                                    }},
                      NoCaptureCase{"unresolvedDisplay",
                                    [](auto&, ProjectStore& s, auto&) {
                                        auto unresolved = *s.displayCaptureTopology().get();
                                        // A fresh identity takes the place of the first display's,
                                        // so the display under the window no longer resolves to
                                        // the known one.
                                        unresolved.signature.displays[0].identity =
                                            DisplayIdentityResolution::newIdentity();
                                        s.setDisplayCaptureTopology(unresolved);
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayPlacements, RecoveryStatesKeepWhereTheWindowCameFrom) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    const WindowDisplayPlacement onLeft{left,
                                        {0, 25, 1440, 875},
                                        {10, 30, 700, 500},
                                        0.1,
                                        0.1,
                                        WindowDisplayPlacement::Provenance::explicit_};
    const DisplayPlacementCheckpoint source{key, onLeft, std::nullopt};
    auto onRight = onLeft;
    onRight.intendedDisplayID = right;
    onRight.sourceUsableFrame = {1440, 0, 1920, 1080};
    onRight.desiredFrame = {1500, 10, 700, 500};
    const DisplayPlacementCheckpoint target{key, onRight, std::nullopt};
    // The first entry names the left display as both the protected source and the pending target.
    ASSERT_EQ(store->upsertRecoveryState({record, pid("school"), source, source, std::nullopt}),
              std::nullopt);
    // The second entry for the same record offers the right display for both. Only the pending
    // target is taken over; the protected source stays on the left, or the way back would be lost.
    ASSERT_EQ(store->upsertRecoveryState({record, pid("school"), target, target, std::nullopt}),
              std::nullopt);
    ASSERT_EQ(store->displayState().get().recoveryStates.size(), 1u);
    EXPECT_EQ(store->displayState().get().recoveryStates[0].protectedSource, source);
    EXPECT_EQ(store->displayState().get().recoveryStates[0].pendingTarget, target);

    // This placement belongs to another topology than the pending target. It is stored as a
    // working placement, but the recovery is not marked as applied.
    const DisplayTopologyKey leftOnly{{left}, DisplayTopologyKey::Mode::extended};
    const WorkingWindowDisplayPlacement elsewhere{record, pid("school"), {leftOnly, onLeft, std::nullopt}};
    ASSERT_EQ(store->markRecoveryTargetApplied(elsewhere), std::nullopt);
    EXPECT_EQ(store->displayState().get().recoveryStates[0].targetApplied, std::nullopt);
    EXPECT_EQ(workingOf(record), std::vector<WorkingWindowDisplayPlacement>{elsewhere});

    // Now the placement equals the pending target, so the mark is set.
    const WorkingWindowDisplayPlacement here{record, pid("school"), target};
    ASSERT_EQ(store->markRecoveryTargetApplied(here), std::nullopt);
    EXPECT_EQ(store->displayState().get().recoveryStates[0].targetApplied, true);
    // Working placements are kept per topology: one for the left display alone and one for both
    // displays.
    EXPECT_EQ(workingOf(record).size(), 2u);

    ASSERT_EQ(store->discardRecoveryState(here), std::nullopt);
    EXPECT_TRUE(store->displayState().get().recoveryStates.empty());
}

TEST_F(DisplayPlacements, InvalidDisplayEditsChangeNothing) {
    const auto record = assign(makeWindow(10, 1));
    // A copy, not a reference, so the comparison at the end sees the state from before the edits.
    const auto before = store->displayState().get();
    EXPECT_EQ(store->setProjectDisplayDefaults({pid("nowhere"), left, std::nullopt}),
              WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayReference});
    const DisplayTopologyKey leftOnly{{left}, DisplayTopologyKey::Mode::extended};
    // Refers to the right display, which the topology it is paired with below does not contain;
    // that mismatch is what makes the placement invalid.
    const WindowDisplayPlacement onRight{right,
                                         {1440, 0, 1920, 1080},
                                         {1500, 10, 700, 500},
                                         0.1,
                                         0.1,
                                         WindowDisplayPlacement::Provenance::explicit_};
    EXPECT_EQ(store->removeWorkingPlacement({record, pid("school"), {leftOnly, onRight, std::nullopt}}),
              WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayPlacement});
    EXPECT_EQ(store->displayState().get(), before);
}

// The update takes the old entry out and appends the new one: school, first at the start, ends up
// behind personal, and there are still two entries.
TEST_F(DisplayPlacements, ProjectDefaultsMoveToTheEndWhenUpdated) {
    ASSERT_EQ(store->setProjectDisplayDefaults({pid("school"), left, std::nullopt}), std::nullopt);
    ASSERT_EQ(store->setProjectDisplayDefaults({pid("personal"), right, std::nullopt}), std::nullopt);
    ASSERT_EQ(store->setProjectDisplayDefaults({pid("school"), right, left}), std::nullopt);
    const auto& defaults = store->displayState().get().projectDefaults;
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults.back(), (ProjectDisplayDefaults{pid("school"), right, left}));
}

}  // namespace
}  // namespace quorvane::testing
