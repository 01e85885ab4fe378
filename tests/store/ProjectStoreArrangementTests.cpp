/*
 * Checks how the store saves, compares, renames, deletes and adopts display arrangements. Most
 * tests follow one path: windows are observed against the snapshot, the resulting placements are
 * saved under a name, then something is changed and the status text or the display state is read
 * back. Adoption goes the other way and brings saved settings and placements into the live state.
 * Refused calls are followed by checks that the earlier state still stands.
 */
#include <gtest/gtest.h>

#include "DisplayFixture.h"

namespace quorvane::testing {
namespace {

constexpr const char* kUnavailable = "Changes unavailable until this exact display setup is ready.";
// This text and the next are prefixes: counts of observable and retained placements can follow
// them. The unavailable text stands alone and is compared whole.
constexpr const char* kUnchanged = "No changes in observed windows or applied settings.";
constexpr const char* kChanged =
    "Unsaved arrangement changes. Update explicitly to replace the reconnect snapshot.";

class Arrangements : public DisplayFixture {
protected:
    void SetUp() override {
        // The left window spans x 10 to 810, inside "Built-in"; the right one spans 1500 to 2200,
        // inside "Studio", which starts at 1440. They go to different projects, so a saved
        // arrangement covers more than one.
        leftWindow = makeWindow(10, 1, {10, 30, 800, 600});
        rightWindow = makeWindow(10, 2, {1500, 10, 700, 500});
        leftRecord = assign(leftWindow);
        rightRecord = assign(rightWindow, "personal");
    }

    // Without an id this creates an arrangement; with one it saves over that arrangement. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    Uuid saveAll(const char* name = "Desk", std::optional<Uuid> id = std::nullopt) {
        const auto placements = store->observedArrangementPlacements(snapshot, {leftWindow, rightWindow});
        EXPECT_TRUE(placements);
        const auto saved = store->saveDisplayArrangement(id, name, snapshot, placements.value());
        EXPECT_TRUE(saved) << message(saved.error());
        return saved.value();
    }

    // at() throws on a missing index, so a test that lost its arrangement fails here instead of
    // reading past the end.
    const SavedDisplayArrangement& arrangement(std::size_t index = 0) const {
        return store->displayState().get().arrangements.at(index);
    }

    std::string status(std::vector<WindowDescriptor> windows) const {
        return store->arrangementStatusText(arrangement(), snapshot, windows);
    }

    WindowDescriptor leftWindow, rightWindow;
    WindowRecordID leftRecord, rightRecord;
};

TEST_F(Arrangements, ObservingPlacesEachWindowOnTheDisplayItMostlyCovers) {
    // It spans x 1340 to 1540 and the displays meet at 1440, so 100 by 100 points lie on each
    // side. The tie has to be settled by a rule that does not depend on the order of displays.
    auto straddling = makeWindow(10, 3, {1340, 100, 200, 100});  // equal overlap with both displays
    assign(straddling);
    const auto placements =
        store->observedArrangementPlacements(snapshot, {leftWindow, rightWindow, straddling});
    ASSERT_TRUE(placements);
    ASSERT_EQ(placements->size(), 3u);
    EXPECT_EQ((*placements)[0].placement.intendedDisplayID, left);
    EXPECT_EQ((*placements)[1].placement.intendedDisplayID, right);
    EXPECT_EQ((*placements)[2].placement.intendedDisplayID, left);  // its identity text sorts first
    EXPECT_EQ((*placements)[1].projectID, pid("personal"));

    // While geometry is paused the call returns an error, which differs from the successful but
    // empty list that a misplaced window gives.
    store->pauseGeometry();
    EXPECT_EQ(store->observedArrangementPlacements(snapshot, {leftWindow}).error(),
              WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayTopology});
}

TEST_F(Arrangements, WindowsThatAreNotWhereTheyBelongYieldNoPlacement) {
    // Each copy of the left window differs from it in one respect, so each reason for leaving a
    // window out is tested alone. Generation 7 does not match the snapshot's generation 1, and the
    // frame at -3000 overlaps neither display.
    auto minimized = leftWindow;
    minimized.isMinimized = true;
    auto stale = leftWindow;
    stale.observationTopologyGeneration = 7;
    auto offscreen = leftWindow;
    offscreen.frame = Rect(-3000, -3000, 100, 100);
    for (const auto& window : {minimized, stale, offscreen}) {
        EXPECT_TRUE(store->observedArrangementPlacements(snapshot, {window})->empty());
    }
}

TEST_F(Arrangements, SavingCapturesLayoutsAndRefusesBadInput) {
    const auto id = saveAll();
    const auto& saved = arrangement();
    EXPECT_EQ(saved.id, id);
    EXPECT_EQ(saved.topology, key);
    ASSERT_EQ(saved.projects.size(), 3u);
    EXPECT_EQ(saved.projects[0].layout.projectID, pid("development"));
    // Window order is not part of a saved layout, which is why adopting an arrangement can leave
    // the live order as it is.
    EXPECT_TRUE(saved.projects[2].layout.memberOrder.empty());
    EXPECT_EQ(saved.placements.size(), 2u);

    const WorkspaceValidationError arrangementError{
        WorkspaceValidationError::Kind::invalidDisplayArrangement};
    const WorkspaceValidationError placementError{WorkspaceValidationError::Kind::invalidDisplayPlacement};
    // An id that is given must belong to a stored arrangement. The call after it gives no id while
    // "Desk" already holds this topology, and is refused as well.
    EXPECT_EQ(store->saveDisplayArrangement(uuids.makeRandom(), "Other", snapshot, {}).error(),
              arrangementError);
    EXPECT_EQ(store->saveDisplayArrangement(std::nullopt, "Second", snapshot, {}).error(), arrangementError);
    auto placements = saved.placements;
    // The same record twice in one list is refused. The copy is removed again before the next
    // step, so that the changed frame is the sole reason for the second refusal.
    placements.push_back(placements.front());
    EXPECT_EQ(store->saveDisplayArrangement(id, "Desk", snapshot, placements).error(), placementError);
    placements.pop_back();
    // A placement must carry the usable frame its display has in the snapshot. The usable heights
    // are 875 and 1080, so half a point more matches neither.
    placements[0].placement.sourceUsableFrame.height += 0.5;
    EXPECT_EQ(store->saveDisplayArrangement(id, "Desk", snapshot, placements).error(), placementError);
    EXPECT_EQ(store->displayState().get().arrangements.size(), 1u);
}

TEST_F(Arrangements, ResavingKeepsPlacementsOfWindowsThatCannotBeSeen) {
    const auto id = saveAll();
    // The left window is left out, as if it could not be seen. Saving over the same id replaces
    // the right placement and carries the left one over, still in first position; the status then
    // counts it as retained.
    const auto placements = store->observedArrangementPlacements(snapshot, {rightWindow});
    ASSERT_EQ(store->saveDisplayArrangement(id, "Desk", snapshot, placements.value()).value(), id);
    ASSERT_EQ(arrangement().placements.size(), 2u);
    EXPECT_EQ(arrangement().placements[0].recordID, leftRecord);
    EXPECT_EQ(
        status({rightWindow}),
        std::string(kUnchanged) + " 1 observable placement; 1 saved placement retained without recapture.");
}

TEST_F(Arrangements, RenamingChecksTheNameLength) {
    const auto id = saveAll();
    const WorkspaceValidationError refused{WorkspaceValidationError::Kind::invalidDisplayArrangement};
    // The limit is 80 characters: 81 are refused and 80 accepted. The last call has a valid name
    // but an unknown id and gets the same error, and the name set before it stays.
    EXPECT_EQ(store->renameDisplayArrangement(id, std::string(81, 'n')), refused);
    EXPECT_EQ(store->renameDisplayArrangement(id, std::string(80, 'n')), std::nullopt);
    EXPECT_EQ(store->renameDisplayArrangement(uuids.makeRandom(), "Other"), refused);
    EXPECT_EQ(arrangement().name, std::string(80, 'n'));
}

TEST_F(Arrangements, TheStatusToleratesTwoPointsAndNoMore) {
    saveAll();
    EXPECT_EQ(
        status({leftWindow, rightWindow}),
        std::string(kUnchanged) + " 2 observable placements; 0 saved placements retained without recapture.");
    // The saved frame starts at x 10. A start of 12 is 2 points off and still counts as unchanged;
    // 12.5 is 2.5 points off and counts as a change.
    auto nudged = leftWindow;
    nudged.frame = Rect(12, 30, 800, 600);
    EXPECT_TRUE(status({nudged, rightWindow}).starts_with(kUnchanged));
    nudged.frame = Rect(12.5, 30, 800, 600);
    EXPECT_TRUE(status({nudged, rightWindow}).starts_with(kChanged));

    // Both windows are back in their saved frames, so the changed gap alone turns the status.
    // Layout settings are compared as well as frames.
    auto layout = layoutOf("school");
    layout.innerGap = 4;
    ASSERT_EQ(store->updateProjectLayout(layout), std::nullopt);
    EXPECT_TRUE(status({leftWindow, rightWindow}).starts_with(kChanged));

    store->pauseGeometry();
    EXPECT_EQ(status({leftWindow, rightWindow}), kUnavailable);
}

TEST_F(Arrangements, DeletingCutsTheLinksButKeepsWorkingPlacements) {
    const auto id = saveAll();
    ASSERT_EQ(store->adoptDisplayArrangement(id, {}), std::nullopt);
    // Recovery states must exist before the deletion, or finding none afterwards would prove
    // nothing.
    ASSERT_FALSE(store->displayState().get().recoveryStates.empty());
    ASSERT_EQ(store->deleteDisplayArrangement(id), std::nullopt);
    const auto& state = store->displayState().get();
    EXPECT_TRUE(state.arrangements.empty());
    EXPECT_EQ(state.workingPlacements.size(), 2u);
    // The working placements outlive the arrangement, but their checkpoints must no longer refer
    // to its id.
    for (const auto& working : state.workingPlacements) EXPECT_FALSE(working.checkpoint.arrangementID);
    EXPECT_TRUE(state.recoveryStates.empty());  // their protected source was the arrangement itself
    EXPECT_EQ(store->deleteDisplayArrangement(id),
              WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayArrangement});
}

TEST_F(Arrangements, AdoptingTakesSavedSettingsButKeepsOrderAndTheFirstSource) {
    auto layout = layoutOf("school");
    layout.innerGap = 20;
    ASSERT_EQ(store->updateProjectLayout(layout), std::nullopt);
    const auto id = saveAll();
    // Assigned after the save, so the arrangement knows nothing of this window. It must still be
    // in the member order after adoption, while the gap returns from 0 to the saved 20.
    const auto extra = assign(makeWindow(10, 5));
    layout = layoutOf("school");
    layout.innerGap = 0;
    ASSERT_EQ(store->updateProjectLayout(layout), std::nullopt);

    const DisplayTopologyKey leftOnly{{left}, DisplayTopologyKey::Mode::extended};
    // A checkpoint on the left display alone. It differs from what adoption would record by
    // itself, so it can be recognised later as the source that was passed in.
    const DisplayPlacementCheckpoint source{leftOnly,
                                            {left,
                                             {0, 25, 1440, 875},
                                             {10, 30, 800, 600},
                                             0.1,
                                             0.1,
                                             WindowDisplayPlacement::Provenance::inferred},
                                            std::nullopt};
    ASSERT_EQ(store->adoptDisplayArrangement(id, {{leftRecord, source}}), std::nullopt);
    EXPECT_EQ(layoutOf("school").innerGap, 20);
    EXPECT_EQ(layoutOf("school").memberOrder, (std::vector<WindowRecordID>{leftRecord, extra}));
    EXPECT_EQ(store->displayState().get().projectDefaults.size(), 3u);
    // Reads the store again on each call, so it also serves after the second adoption. A record
    // without a recovery state gives a default one.
    const auto recoveryOf = [&](const WindowRecordID& record) {
        for (const auto& state : store->displayState().get().recoveryStates) {
            if (state.recordID == record) return state;
        }
        return WindowDisplayRecoveryState{};
    };
    EXPECT_EQ(recoveryOf(leftRecord).protectedSource, source);
    // No source was passed for the right record, so its target serves as its protected source.
    EXPECT_EQ(recoveryOf(rightRecord).protectedSource, recoveryOf(rightRecord).pendingTarget);

    // Adopting again without a source must not overwrite the one kept from the first time, nor add
    // a second working placement for the record.
    ASSERT_EQ(store->adoptDisplayArrangement(id, {}), std::nullopt);
    EXPECT_EQ(recoveryOf(leftRecord).protectedSource, source);
    EXPECT_EQ(workingOf(leftRecord).size(), 1u);
}

TEST_F(Arrangements, AFailedAdoptionChangesNeitherLayoutsNorDisplayState) {
    const auto id = saveAll();
    auto layout = layoutOf("school");
    // Changed after saving, so a successful adoption would alter the layouts. Without this, equal
    // layouts at the end would not show that nothing was applied.
    layout.preset = LayoutPreset::grid;
    ASSERT_EQ(store->updateProjectLayout(layout), std::nullopt);
    store->beginExpectedFrameWrite(leftWindow.id, {10, 30, 800, 600});
    const auto lease = store->bindingWriteLease(leftWindow.id);
    // These must be copies: a reference into the store would be compared with itself after the
    // call.
    const auto layouts = store->projectLayouts().get();
    const auto state = store->displayState().get();

    // A source on displays the catalog does not know cannot be stored.
    const DisplayTopologyKey unknown{{displayID("0000000000EE")}, DisplayTopologyKey::Mode::extended};
    const DisplayPlacementCheckpoint source{unknown,
                                            {displayID("0000000000EE"),
                                             {0, 0, 100, 100},
                                             {0, 0, 50, 50},
                                             0,
                                             0,
                                             WindowDisplayPlacement::Provenance::inferred},
                                            std::nullopt};
    // The returned optional holds an error, so true means refused. The lease taken earlier must
    // survive as well, which shows that a refused adoption does not cut off a frame write in
    // progress.
    EXPECT_TRUE(store->adoptDisplayArrangement(id, {{leftRecord, source}}));
    EXPECT_EQ(store->projectLayouts().get(), layouts);
    EXPECT_EQ(store->displayState().get(), state);
    EXPECT_TRUE(lease->isValid());
}

TEST_F(Arrangements, ThePlacementDescriptionNamesTheRecoveryEvenWithoutDisplays) {
    // Observed but not assigned, so no display target is expected even with a snapshot at hand.
    const auto loose = makeWindow(10, 7);
    store->recordObservedWindow(loose);
    EXPECT_EQ(store->displayPlacementDescription(loose.id, snapshot),
              "Unassigned: no automatic display target.");
    EXPECT_EQ(store->displayPlacementDescription(leftWindow.id, std::nullopt),
              "Waiting for a settled display setup; placement is paused.");
    EXPECT_EQ(store->displayPlacementDescription(leftWindow.id, snapshot),
              "No explicit working destination; uses project default or current display.");
    // Capturing the frame gives the record a working placement, and the description changes from
    // no explicit destination to "Built-in".
    ASSERT_TRUE(store->captureWindowFrame(leftWindow));
    EXPECT_EQ(store->displayPlacementDescription(leftWindow.id, snapshot),
              "Intended: Built-in [00000000]. Working placement.");

    // After adoption a recovery is pending, and its text takes precedence over the waiting message
    // seen above for the same missing snapshot. Without a snapshot there is no display name to
    // show, so the text falls back to "Saved display" and the short id.
    const auto id = saveAll();
    ASSERT_EQ(store->adoptDisplayArrangement(id, {}), std::nullopt);
    EXPECT_EQ(
        store->displayPlacementDescription(leftWindow.id, std::nullopt),
        "Intended: Saved display [00000000] (missing or unresolved). Pending / temporary fallback: Saved "
        "display [00000000] (missing or unresolved); saved source retained.");
}

}  // namespace
}  // namespace quorvane::testing
