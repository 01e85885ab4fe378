/*
 * Checks how one scan's snapshot is merged with the windows already held in registry and with the
 * records and bindings in the store. A test seeds the records first, then holds or binds
 * descriptors, builds a snapshot by hand and passes it to merge with the processes that were
 * scanned. Snapshots carry two lists: managedWindows, and observedWindows, where a minimised
 * window with an unusable subrole may be the only trace of a window worth keeping. The last two
 * tests call the predicates behind that choice directly and need no fixture.
 */
#include "tracking/WindowScanMerging.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DiscoveryControllerFixture.h"
#include "windows/WindowTestSupport.h"

namespace quorvane {
namespace {

class WindowScanMergingTest : public DiscoveryControllerFixture {
protected:
    // Replaces the window records as a whole and keeps the rest of the workspace, so a loop can
    // call it again and start each case from just its own record. It returns void because
    // ASSERT_EQ leaves through a plain return.
    void seedRecords(std::vector<PersistedWindowRecord> records) {
        PersistedWorkspace workspace = store->workspaceSnapshot();
        workspace.windows = std::move(records);
        ASSERT_EQ(store->replaceWorkspace(workspace), std::nullopt);
    }

    // The record has to be in the store already, so tests call seedRecords first. Only the store
    // learns of the window here; registry is filled separately by hold.
    void bind(const WindowDescriptor& window, const WindowRecordID& record) {
        store->recordObservedWindow(window);
        ASSERT_TRUE(store->bindWindow(window.id, record).hasValue());
    }

    // Makes the window one that an earlier scan left behind. Holding another descriptor with the
    // same id replaces the first.
    void hold(const WindowDescriptor& window) { registry.windowsByID.insert_or_assign(window.id, window); }

    // A window as a scan sees it once minimised with an unusable subrole: filtered, without a frame.
    static WindowDescriptor minimizedDialog(WindowDescriptor window,
                                            std::optional<std::string> subrole = "AXDialog") {
        // The window was taken by value, so the caller's descriptor keeps its subrole and frame
        // for the comparison after the merge. Id, title and identifiers pass through unchanged.
        window.isMinimized = true;
        window.subrole = std::move(subrole);
        window.frame.reset();
        window.visibility = WindowVisibility::nonstandard;
        return window;
    }

    std::vector<WindowDescriptor> merge(const WindowDiscoverySnapshot& snapshot,
                                        std::set<std::int32_t> scanned) {
        return mergeScannedWindows(snapshot, scanned, registry, store.get(), desktop.accessibility());
    }

    ManagedWindowRegistry registry;
};

TEST_F(WindowScanMergingTest, AMinimisedBoundWindowKeepsItsPreviousDescription) {
    seedRecords({makeRecord(1)});
    WindowDescriptor window = makeWindow(7, 70, "org.example.editor", "Report");
    // Set so that the cleared flag in the result is a change made by the merge.
    window.isFocused = true;
    hold(window);
    bind(window, recordID(1));
    // The pause and the resume bring the store's topology generation to 2, which the kept window
    // must carry; the lone pause in a later test gives 1.
    store->pauseGeometry();
    store->resumeGeometry();

    WindowDiscoverySnapshot snapshot;
    // Listed only as observed, not as managed, so the window survives through its binding and the
    // held description rather than through the scan's own list.
    snapshot.observedWindows = {minimizedDialog(window)};
    const auto merged = merge(snapshot, {7});

    ASSERT_EQ(merged.size(), 1u);
    const WindowDescriptor& kept = merged[0];
    EXPECT_EQ(kept.id, window.id);
    EXPECT_EQ(kept.visibility, WindowVisibility::minimized);
    EXPECT_TRUE(kept.isMinimized);
    EXPECT_FALSE(kept.isFocused);
    // Role, subrole and frame are those of the held descriptor. The snapshot's version has
    // "AXDialog" and no frame.
    EXPECT_EQ(kept.role, "AXWindow");
    EXPECT_EQ(kept.subrole, "AXStandardWindow");
    EXPECT_EQ(kept.frame, window.frame);
    EXPECT_EQ(kept.title, "Report");
    EXPECT_EQ(kept.observationTopologyGeneration, 2u);
}

TEST_F(WindowScanMergingTest, AnUnboundMinimisedWindowIsKeptOnlyThroughAStandardRecord) {
    struct Case {
        const char* name;
        std::optional<std::string> subrole;
        std::optional<std::string> identifier;
        bool kept;
    };
    // The window is neither held nor bound here, so the record is the only thing that can keep it.
    // The first two cases pass because the subrole is missing or unknown and the identifiers
    // agree; each of the others breaks one condition.
    const std::vector<Case> cases{
        {"missing subrole, same identifier", std::nullopt, "main", true},
        {"unknown subrole, same identifier", "AXUnknown", "main", true},
        {"dialog of an ordinary application", "AXDialog", "main", false},
        {"another identifier", std::nullopt, "other", false},
        {"panel", std::nullopt, "open-panel", false},
    };
    for (const Case& test : cases) {
        PersistedWindowRecord record = makeRecord(1, "org.example.editor", "Report");
        // In the panel case the record gets the same "open-panel" as the window. The identifiers
        // then agree, so the window is refused for being a panel and not for a mismatch.
        record.fingerprint.accessibilityIdentifier =
            test.identifier == "open-panel" ? test.identifier : "main";
        // Document and frame are set on the record alone, so finding them on the merged window
        // shows that they were restored from there: the saved frame 10, 20, 300, 200 becomes the
        // same Rect.
        record.fingerprint.document = "file:///report";
        record.savedFrame = CodableFrame{10, 20, 300, 200};
        seedRecords({record});
        WindowDescriptor window = makeWindow(7, 70);
        window.accessibilityIdentifier = test.identifier;
        WindowDiscoverySnapshot snapshot;
        snapshot.observedWindows = {minimizedDialog(window, test.subrole)};

        const auto merged = merge(snapshot, {7});

        ASSERT_EQ(merged.size(), test.kept ? 1u : 0u) << test.name;
        // A refused case leaves merged empty, so merged[0] must not be read.
        if (!test.kept) continue;
        EXPECT_EQ(merged[0].subrole, "AXStandardWindow") << test.name;
        EXPECT_EQ(merged[0].title, "Report") << test.name;
        EXPECT_EQ(merged[0].document, "file:///report") << test.name;
        EXPECT_EQ(merged[0].frame, Rect(10, 20, 300, 200)) << test.name;
        EXPECT_EQ(merged[0].visibility, WindowVisibility::minimized) << test.name;
    }
}

TEST_F(WindowScanMergingTest, RecordMatchesMustAgreeWithTheStoresBindings) {
    desktop.setWindowNumbersSupported(true);
    PersistedWindowRecord byNumber = makeRecord(1);
    // "saved" here and "live" on the window rule out a match by identifier and leave the window
    // number, equal on both sides, as the only link.
    byNumber.fingerprint.accessibilityIdentifier = "saved";
    byNumber.windowServerIdentity = WindowServerIdentity{7, 5, 77};
    seedRecords({byNumber, makeRecord(2, "org.example.other")});
    WindowDescriptor window = makeWindow(7, 70);
    window.accessibilityIdentifier = "live";
    window.windowServerIdentity = WindowServerIdentity{7, 5, 77};
    WindowDiscoverySnapshot snapshot;
    snapshot.observedWindows = {minimizedDialog(window, std::nullopt)};

    // Asked directly instead of through merge, to see which record was chosen. The result is keyed
    // by window id.
    const auto matched = minimizedWindowRecords(snapshot, store.get());
    ASSERT_EQ(matched.size(), 1u) << "a window-number match needs no identifier agreement";
    EXPECT_EQ(matched.at(window.id).id, recordID(1));

    WindowDescriptor other = makeWindow(8, 80, "org.example.other");
    // Window number and identifiers stay as they were. Only the binding to another window takes
    // the record away.
    bind(other, recordID(1));
    EXPECT_TRUE(minimizedWindowRecords(snapshot, store.get()).empty()) << "the record is bound elsewhere";
    EXPECT_TRUE(minimizedWindowRecords(snapshot, nullptr).empty());
}

TEST_F(WindowScanMergingTest, AVanishedWindowStaysOnAnotherSpaceUntilItsElementIsInvalid) {
    seedRecords({makeRecord(1)});
    auto app = desktop.addApplication({.identifier = "org.example.editor", .name = "Editor"});
    app.addWindow({.title = "Away"}).addWindow({.title = "Gone"});
    // Builds the descriptor an earlier scan would have left, tied to the simulated element through
    // its pid and hash. Focus and generation 5 are set so that the merge's effect on them can be
    // seen.
    const auto described = [&](std::size_t index) {
        WindowDescriptor window = makeWindow(app.pid(), app.window(index).hash());
        window.accessibilityElement = {app.window(index)};
        window.isFocused = true;
        window.observationTopologyGeneration = 5;
        return window;
    };
    // Both descriptors are taken while the two windows are still in place.
    const WindowDescriptor away = described(0);
    const WindowDescriptor gone = described(1);
    hold(away);
    hold(gone);
    bind(gone, recordID(1));
    // A window on another space still has a valid element; a destroyed one does not. That is the
    // only difference the merge can go by here.
    desktop.moveWindowToSpace(app.window(0), 1);
    desktop.destroyWindow(app.window(1));

    // The empty snapshot says that the process was scanned and neither window was listed.
    const auto merged = merge({}, {app.pid()});

    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, away.id);
    EXPECT_EQ(merged[0].visibility, WindowVisibility::otherSpace);
    EXPECT_FALSE(merged[0].isFocused);
    // The scan did not see this window, so it keeps its old generation 5 instead of being stamped
    // anew.
    EXPECT_EQ(merged[0].observationTopologyGeneration, 5u);
    // Merging also writes to the store: the record bound to the destroyed window now notes the
    // process in which it was closed.
    ASSERT_TRUE(store->record(recordID(1))->closedInProcess.has_value());
    EXPECT_EQ(store->record(recordID(1))->closedInProcess->processIdentifier, app.pid());
}

TEST_F(WindowScanMergingTest, WindowsOutsideTheReadableScannedProcessesAreNotProbed) {
    WindowDescriptor failedOld = makeWindow(1, 10, "org.example.failed", "Old");
    failedOld.observationTopologyGeneration = 3;
    hold(failedOld);
    // Its process is not among the scanned ones, so it is missing from the result although
    // registry holds it.
    hold(makeWindow(2, 20, "org.example.unscanned"));
    WindowDiscoverySnapshot snapshot;
    snapshot.failedApplicationProcessIdentifiers = {1};
    // Same id as the held window with a new title. For a process whose read failed the held
    // version wins, and its generation 3 stays too.
    WindowDescriptor failedNew = failedOld;
    failedNew.title = "New";
    snapshot.managedWindows = {failedNew};

    const auto merged = merge(snapshot, {1});
    ASSERT_EQ(merged.size(), 1u) << "kept unchanged: an unreadable application keeps its windows";
    EXPECT_EQ(merged[0].title, "Old");
    EXPECT_EQ(merged[0].observationTopologyGeneration, 3u);

    // Registry still holds both windows, but with no process scanned and none failed nothing is
    // returned. The call log checked next covers both merges.
    EXPECT_TRUE(merge({}, {}).empty());
    EXPECT_TRUE(desktop.callLog().empty()) << "no element read for these windows";
}

TEST_F(WindowScanMergingTest, TheLaterOfTwoDescriptorsWithOneIdentifierWinsAndIsStamped) {
    WindowDiscoverySnapshot snapshot;
    // Both descriptors have the id made of 1 and 10, so only one can remain.
    snapshot.managedWindows = {makeWindow(1, 10, "org.example.a", "Earlier"),
                               makeWindow(1, 10, "org.example.a", "Later")};
    snapshot.observedWindows = snapshot.managedWindows;
    // One pause brings the topology generation to 1, the value stamped on the window below.
    store->pauseGeometry();

    const auto merged = merge(snapshot, {1});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].title, "Later");
    EXPECT_EQ(merged[0].observationTopologyGeneration, 1u);
    // Without a store there is no generation to stamp, and the merge itself still works.
    EXPECT_FALSE(mergeScannedWindows(snapshot, {1}, registry, nullptr, desktop.accessibility())[0]
                     .observationTopologyGeneration.has_value());
}

TEST(RecoveryCandidateTest, OnlyMinimisedWindowsWithAnUnusableSubroleAreCandidates) {
    struct Case {
        const char* name;
        bool minimized;
        std::optional<std::string> role;
        std::optional<std::string> subrole;
        bool candidate;
    };
    // A candidate has to be minimised, have the role "AXWindow" and have a subrole other than the
    // standard one. Without a role the window is refused even though its subrole is missing too.
    const std::vector<Case> cases{
        {"missing subrole", true, "AXWindow", std::nullopt, true},
        {"unknown subrole", true, "AXWindow", "AXUnknown", true},
        {"dialog", true, "AXWindow", "AXDialog", true},
        {"standard", true, "AXWindow", "AXStandardWindow", false},
        {"missing role", true, std::nullopt, std::nullopt, false},
        {"not minimised", false, "AXWindow", std::nullopt, false},
    };
    for (const Case& test : cases) {
        WindowDescriptor window = makeWindow(1, 1);
        window.isMinimized = test.minimized;
        window.role = test.role;
        window.subrole = test.subrole;
        EXPECT_EQ(isRecoveryCandidate(window), test.candidate) << test.name;
    }
}

TEST(RecoveryCandidateTest, ARecordMatchesByANonEmptyEqualIdentifier) {
    struct Case {
        const char* name;
        std::optional<std::string> recordIdentifier;
        std::optional<std::string> windowIdentifier;
        std::optional<std::string> subrole;
        std::string bundle;
        bool matches;
    };
    // Equality alone is not enough: two empty identifiers are equal, and so are two missing ones,
    // yet neither pair matches. A dialog subrole is refused despite equal identifiers, except for
    // the one bundle in the last case.
    const std::vector<Case> cases{
        {"equal", "main", "main", std::nullopt, "org.example.editor", true},
        {"different", "main", "other", std::nullopt, "org.example.editor", false},
        {"empty", "", "", std::nullopt, "org.example.editor", false},
        {"record has none", std::nullopt, std::nullopt, std::nullopt, "org.example.editor", false},
        {"dialog", "main", "main", "AXDialog", "org.example.editor", false},
        {"dialog of the exception", "main", "main", "AXDialog", "com.apple.Safari", true},
    };
    for (const Case& test : cases) {
        // Record and window get the same bundle, so a mismatch there never decides a case.
        PersistedWindowRecord record = makeRecord(1, test.bundle);
        record.fingerprint.accessibilityIdentifier = test.recordIdentifier;
        WindowDescriptor window = makeWindow(1, 1, test.bundle);
        window.accessibilityIdentifier = test.windowIdentifier;
        window.subrole = test.subrole;
        EXPECT_EQ(isRecoveryCandidateRecord(record, window), test.matches) << test.name;
    }
}

}  // namespace
}  // namespace quorvane
