/*
 * Runs whole recovery passes against a simulated desktop and checks the windows, state texts,
 * transactions and writes they leave behind. The fixture builds live windows, edits a snapshot of
 * the store into a saved workspace and gives that to the loader, so the edits reach the store only
 * through recovery. A test then starts the coordinator and drives the main queue until a condition
 * holds. Permission loss, a pause or termination is hooked to a chosen desktop call and posted as
 * a job of its own, so it reaches the coordinator between the steps of a running pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/RecoverySimFixture.h"

namespace quorvane::testing {
namespace {

const ProjectID school{"school"};
const ProjectID development{"development"};

// Saved for every record, so a window found at this frame was moved there by the pass, and one
// found elsewhere was left alone.
const Rect savedRect(300, 200, 640, 480);

// Two projects, six windows, saved as a workspace and then recovered by a fresh pass: school (active) has
// an open window with another saved frame, one the system minimised and one visible whose record still
// says the system minimised it; development has two visible windows and one already minimised.
class RecoveryPass : public RecoverySim {
protected:
    void SetUp() override {
        schoolOpen = addAssigned("Notes", school);
        schoolHidden = addAssigned("Mail", school, SimWindow{.title = "Mail", .minimized = true});
        schoolStale = addAssigned("Calendar", school);
        devFirst = addAssigned("Terminal", development);
        devSecond = addAssigned("Editor", development);
        devHidden = addAssigned("Docs", development, SimWindow{.title = "Docs", .minimized = true});
        PersistedWorkspace workspace = store().workspaceSnapshot();
        for (PersistedWindowRecord& record : workspace.windows) {
            record.savedFrame = CodableFrame{savedRect.origin.x, savedRect.origin.y, savedRect.size.width,
                                             savedRect.size.height};
            // The store hands out the record IDs, so the window behind a record is looked up and
            // compared with the managed ones.
            const auto window = store().windowIDByRecordID().get().at(record.id);
            // Docs stays unmarked although it is minimised: the pass must tell a window the user
            // minimised from one the system did.
            if (window == managed(schoolHidden).id || window == managed(schoolStale).id)
                record.quorvaneOwnedMinimizedState = true;
        }
        loader.result.workspace = workspace;
        // Without this setting the visible windows would also be candidates for their saved
        // frames, and the open-frame check below would have no ground.
        coordinator.setPreservesOpenWindowPositions(true);
        // The write counts in the tests start from zero, so nothing may have been saved while the
        // windows were set up.
        ASSERT_FALSE(savedFileExists());
    }

    // The element must still be on the desktop, as the lookup result is dereferenced directly.
    Rect frameOf(const AccessibilityElement& element) const { return desktop.window(element)->frame; }
    // Reads the mark from the live store; what reached the file has to be checked separately by
    // loading it.
    bool owned(const AccessibilityElement& element) {
        return store().ownsMinimizedState(managed(element).id);
    }

    AccessibilityElement schoolOpen, schoolHidden, schoolStale, devFirst, devSecond, devHidden;
};

TEST_F(RecoveryPass, AFullPassHidesRestoresKeepsOpenWindowsAndSavesOnce) {
    const Rect openFrame = frameOf(schoolOpen);
    // Holding the load keeps the coordinator in its loading state long enough to look at it. The
    // task is therefore started with a flag and driven, since it cannot finish before releaseLoad.
    loader.holdLoad = true;
    bool done = false;
    start(coordinator.start(true, false), done);
    drive([&] { return loader.loads == 1; });
    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::loading());
    loader.releaseLoad();
    drive([&] { return done; });

    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::ready());
    EXPECT_EQ(states,
              (std::vector<std::string>{"Matching saved windows", "Restoring workspace", "Workspace ready"}));
    // Two minimised windows write their pending minimises in one save and their ownership each, the restored
    // one its cleared mark; the pass's own changes (the stale mark among them) are written once, when the
    // transaction ends.
    EXPECT_EQ(writesWhenTransactionEnded, (std::vector<int>{4}));
    // One count per reported state: 0 at matching, 0 at restoring, and at ready the 4 above plus
    // the transaction's own save, 4 + 1 = 5.
    EXPECT_EQ(writesAtState, (std::vector<int>{0, 0, 5}));
    EXPECT_EQ(transactionsBegun, 1);
    EXPECT_EQ(transactionsEnded, 1);
    EXPECT_TRUE(minimized(devFirst));
    EXPECT_TRUE(minimized(devSecond));
    EXPECT_TRUE(minimized(devHidden));
    EXPECT_FALSE(minimized(schoolHidden));
    EXPECT_EQ(frameOf(schoolHidden), savedRect);
    EXPECT_FALSE(minimized(schoolOpen));
    EXPECT_EQ(frameOf(schoolOpen), openFrame);
    EXPECT_FALSE(minimized(schoolStale));
    // The window was visible all along, so nothing is restored; the pass just drops the mark that
    // no longer fits.
    EXPECT_FALSE(owned(schoolStale));
    EXPECT_TRUE(owned(devFirst));
    EXPECT_EQ(store().windowIDByRecordID().get().size(), 6u);
    ASSERT_TRUE(coordinator.summary().get().has_value());
    const WorkspaceRecoverySummary& summary = *coordinator.summary().get();
    EXPECT_EQ(summary.matching.matches.size(), 6u);
    EXPECT_EQ(summary.minimizeResult.results.size(), 2u) << "the minimised Docs is not in the batch";
    // Mail alone: Calendar carries the same mark but is already visible.
    EXPECT_EQ(summary.restoreResult.results.size(), 1u);
    // Again Mail alone, as the visible windows keep their positions.
    EXPECT_EQ(summary.frameResults.size(), 1u);
    EXPECT_FALSE(summary.focusResult.has_value());
    EXPECT_FALSE(coordinator.recoveryTransactionIsOpen());
    EXPECT_TRUE(controller().acceptsRecoveryRequests());
    // Goes back to the file, because the cleared mark is among the changes held until the
    // transaction ends and could be right in the store yet missing on disk.
    const std::optional<PersistedWorkspace> saved = run(rig.persistence->load()).workspace;
    ASSERT_TRUE(saved.has_value());
    const WindowRecordID staleRecord = *store().recordID(managed(schoolStale).id);
    for (const PersistedWindowRecord& record : saved->windows)
        if (record.id == staleRecord) {
            EXPECT_FALSE(record.quorvaneOwnedMinimizedState);
        }
}

TEST_F(RecoveryPass, PermissionLostMidPassWaitsThenContinuesTheSameTransaction) {
    // Fires while the pass is minimising Terminal, in the middle of its window work. Posting the
    // change keeps it out of the desktop call itself.
    desktop.onCall(
        {.kind = SimCallKind::setAttribute,
         .name = std::string(ax::attribute::minimized),
         .element = devFirst},
        [this] { main.post([this] { spawn(main, coordinator.setAccessibilityPermission(false)); }); });

    run(coordinator.start(true, false));
    // Waiting for permission does not count as recovering, so this ends although the transaction
    // is still open.
    drive([&] { return !coordinator.isRecovering(); });

    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::waitingForPermission());
    EXPECT_TRUE(coordinator.recoveryTransactionIsOpen());
    EXPECT_FALSE(controller().acceptsRecoveryRequests());
    EXPECT_FALSE(rig.mutations.hasDeferredSemanticChanges().get()) << "pending saves flushed while waiting";

    run(coordinator.setAccessibilityPermission(true));

    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::ready());
    // Matching and restoring appear twice because the work is done again after the wait, yet the
    // counts below show a single transaction around both rounds.
    EXPECT_EQ(states, (std::vector<std::string>{"Matching saved windows", "Restoring workspace",
                                                "Waiting for a window manager", "Matching saved windows",
                                                "Restoring workspace", "Workspace ready"}));
    EXPECT_EQ(transactionsBegun, 1);
    EXPECT_EQ(transactionsEnded, 1);
    ASSERT_EQ(writesWhenTransactionEnded.size(), 1u);
    // The count taken at the transaction's end leaves out its closing save, so the difference is
    // exactly that save.
    EXPECT_EQ(writes() - writesWhenTransactionEnded.front(), 1) << "one write for the transaction";
    EXPECT_FALSE(coordinator.recoveryTransactionIsOpen());
    EXPECT_TRUE(minimized(devFirst));
    EXPECT_TRUE(minimized(devSecond));
    EXPECT_FALSE(minimized(schoolHidden));
}

// The permission lost and regained within one window call: the pass's lease lapsed while the permission is
// present, so the pass ends its transaction (which saves) and a new pass starts from the beginning, unless
// window management was paused meanwhile.
class RecoveryLeaseLapse : public RecoveryPass, public ::testing::WithParamInterface<bool> {};

TEST_P(RecoveryLeaseLapse, EndsTheTransactionAndRunsAgainUnlessPaused) {
    const bool paused = GetParam();
    desktop.onCall({.kind = SimCallKind::setAttribute,
                    .name = std::string(ax::attribute::minimized),
                    .element = devFirst},
                   [this, paused] {
                       // One job carries both permission changes, so the permission is back before
                       // the pass can settle into waiting for it.
                       main.post([this, paused] {
                           spawn(main, coordinator.setAccessibilityPermission(false));
                           // Set before the regained permission is spawned, so the pause is in
                           // force when that task runs.
                           if (paused) coordinator.setDefersWindowRecovery(true);
                           spawn(main, coordinator.setAccessibilityPermission(true));
                       });
                   });

    run(coordinator.start(true, false));
    drive([&] { return !coordinator.isRecovering(); });

    // Unpaused, the lapsed pass closes its transaction and the new pass opens a second; paused,
    // there is no new pass.
    EXPECT_EQ(transactionsBegun, paused ? 1 : 2);
    EXPECT_EQ(transactionsEnded, transactionsBegun);
    EXPECT_FALSE(coordinator.recoveryTransactionIsOpen());
    if (paused) {
        // The paused run stops at its last text: no ready state, no summary, and requests stay
        // refused.
        EXPECT_EQ(states, (std::vector<std::string>{"Matching saved windows", "Restoring workspace"}));
        EXPECT_FALSE(coordinator.summary().get().has_value());
        EXPECT_FALSE(controller().acceptsRecoveryRequests());
    } else {
        EXPECT_EQ(states, (std::vector<std::string>{"Matching saved windows", "Restoring workspace",
                                                    "Matching saved windows", "Restoring workspace",
                                                    "Workspace ready"}));
        ASSERT_TRUE(coordinator.summary().get().has_value());
        EXPECT_EQ(coordinator.summary().get()->matching.matches.size(), 6u) << "every record matched again";
        EXPECT_TRUE(minimized(devSecond));
        EXPECT_FALSE(minimized(schoolHidden));
        EXPECT_TRUE(controller().acceptsRecoveryRequests());
    }
}

// Bool gives false and then true, so both the rerun and the paused branch are covered.
INSTANTIATE_TEST_SUITE_P(PausedOrNot, RecoveryLeaseLapse, ::testing::Bool());

// Termination arriving at the n-th window call of a pass (a full pass makes about 124), or after it.
class RecoveryTermination : public RecoveryPass, public ::testing::WithParamInterface<int> {};

TEST_P(RecoveryTermination, EndsTheTransactionOnceAndStartsNoLaterPass) {
    bool cancelled = false;
    // The empty pattern matches calls of every kind, so the parameter counts through the whole
    // pass and not through one sort of call.
    desktop.onCall(
        {},
        [this, &cancelled] {
            main.post([this, &cancelled] { start(coordinator.cancelForTermination(), cancelled); });
        },
        GetParam());

    run(coordinator.start(true, false));
    if (!cancelled) {
        // The pass ended before that call: termination after ready.
        run(coordinator.cancelForTermination());
        cancelled = true;
    }
    drive([&] { return cancelled; });

    EXPECT_EQ(coordinator.state().get(),
              WorkspaceRecoveryState::failed("Recovery was cancelled during termination."));
    EXPECT_FALSE(coordinator.recoveryTransactionIsOpen());
    EXPECT_FALSE(coordinator.isRecovering());
    EXPECT_FALSE(controller().acceptsRecoveryRequests());
    // An early call comes before the transaction is begun, so 0 is as valid as 1; the next check
    // ties the ends to whichever it was.
    EXPECT_LE(transactionsBegun, 1);
    EXPECT_EQ(transactionsEnded, transactionsBegun) << "ended exactly once when begun";
    EXPECT_EQ(rig.mutations.recoveryTransactionDepth().get(), 0);
    EXPECT_FALSE(rig.mutations.hasDeferredSemanticChanges().get()) << "pending saves flushed";
    // Without a transaction there is no recorded count, and front() on the empty vector would be
    // undefined.
    if (transactionsEnded == 1) {
        EXPECT_EQ(writes() - writesWhenTransactionEnded.front(), 1) << "one write for the transaction";
    }

    // Taken after termination, so a desktop call made by the two attempts below would show as a
    // difference.
    const std::size_t calls = desktop.callLog().size();
    run(coordinator.setAccessibilityPermission(true));
    run(coordinator.start(true, false));
    EXPECT_EQ(coordinator.state().get(),
              WorkspaceRecoveryState::failed("Recovery was cancelled during termination."));
    EXPECT_EQ(desktop.callLog().size(), calls) << "no later pass";
}

// Range leaves out its end, so the values are 1 to 125; with about 124 calls in a pass, the last
// ones reach the end of the pass or the branch for termination after it.
INSTANTIATE_TEST_SUITE_P(EveryWindowCall, RecoveryTermination, ::testing::Range(1, 126));

}  // namespace
}  // namespace quorvane::testing
