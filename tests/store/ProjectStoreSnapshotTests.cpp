/*
 * Covers moving whole workspaces in and out of the store, and the checks that stop the program
 * when its state contradicts itself. workspaceSnapshot produces a value that replaceWorkspace can
 * load in place of the current state, while applyWorkspace accepts only one with the same records
 * and active project. Tests usually take the store's own snapshot, alter one part and pass it
 * back, so the result can be traced to that part. The last tests follow a fatal reason from the
 * invariant check to the file that outlives the process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "StoreFixture.h"
#include "app/LastFatalReason.h"
#include "model/UnicodeText.h"

namespace quorvane::testing {
namespace {

using StoreSnapshot = StoreFixture;

// Builds a record no window is bound to, as if loaded from disk. The uuid must be well formed,
// because the parse result is dereferenced unchecked.
PersistedWindowRecord storedRecord(const char* uuid, const char* project) {
    PersistedWindowRecord record;
    record.id = WindowRecordID{*Uuid::parse(uuid)};
    record.membership = WindowMembership::project(pid(project));
    record.fingerprint.bundleIdentifier = "com.example.editor";
    record.lastSeenAt = kStartDate - 100;
    return record;
}

// The store's own snapshot with two records of "school" added (also to its member order).
PersistedWorkspace workspaceWith(ProjectStore& store, std::vector<PersistedWindowRecord> records) {
    PersistedWorkspace workspace = store.workspaceSnapshot(kStartDate);
    for (auto& record : records) {
        // A record must be listed by the layout of its own project or validation refuses the
        // workspace. Callers may mix projects or pass no records at all.
        for (auto& layout : workspace.projectLayouts) {
            if (record.membership == WindowMembership::project(layout.projectID))
                layout.memberOrder.push_back(record.id);
        }
        // Moved only after the loop, which still reads the record's id and membership.
        workspace.windows.push_back(std::move(record));
    }
    return workspace;
}

TEST_F(StoreSnapshot, SnapshotOrdersRecordsAndTakesTheClockOnlyWithoutAGivenTime) {
    // Assigned in the reverse of their window numbers. The snapshot must sort by record id, so
    // neither assignment order nor map order shows in it.
    const auto b = assign(makeWindow(10, 2));
    const auto a = assign(makeWindow(10, 1));
    const auto snapshot = store->workspaceSnapshot();
    EXPECT_EQ(snapshot.savedAt, kStartDate);
    EXPECT_EQ(snapshot.schemaVersion, 4);
    ASSERT_EQ(snapshot.windows.size(), 2u);
    EXPECT_TRUE(compareRecordsByID(snapshot.windows[0].id, snapshot.windows[1].id));
    EXPECT_EQ(std::min(a, b), snapshot.windows[0].id);
    EXPECT_EQ(store->workspaceSnapshot(12.5).savedAt, 12.5);
}

struct PendingMinimizeCase {
    const char* name;
    const char* project;
    // Seconds before the save time, so a negative value puts the request after it: -1 means
    // kStartDate + 1.
    double requestedBeforeSave;
    bool owned;
};

class PendingMinimizeOnReplace : public StoreFixture,
                                 public ::testing::WithParamInterface<PendingMinimizeCase> {};

TEST_P(PendingMinimizeOnReplace, OnlyARecentRequestForTheRecordsProjectBecomesOwnership) {
    const auto& param = GetParam();
    auto record = storedRecord("00000000-0000-4000-8000-0000000000AA", "school");
    record.pendingMinimize = PendingMinimize{pid(param.project), kStartDate - param.requestedBeforeSave};
    // workspaceWith stamps the workspace with kStartDate, the time the request's age is counted
    // from.
    ASSERT_EQ(store->replaceWorkspace(workspaceWith(*store, {record})), std::nullopt);
    const auto replaced = recordOf(record.id);
    EXPECT_EQ(replaced.quorvaneOwnedMinimizedState, param.owned);
    // The request never survives loading: it either turns into ownership or is dropped.
    EXPECT_FALSE(replaced.pendingMinimize);
}

// As with claiming a live request, the minute is exclusive: 59 seconds gives ownership and 60 does
// not. A request later than the save, or for a project the record is not in, gives none.
INSTANTIATE_TEST_SUITE_P(Cases, PendingMinimizeOnReplace,
                         ::testing::Values(PendingMinimizeCase{"recent", "school", 59, true},
                                           PendingMinimizeCase{"sixtySeconds", "school", 60, false},
                                           PendingMinimizeCase{"afterSave", "school", -1, false},
                                           PendingMinimizeCase{"otherProject", "personal", 10, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreSnapshot, ReplacementPicksTheGreatestIdentityAmongEqualFocusTimes) {
    auto first = storedRecord("00000000-0000-4000-8000-000000000001", "school");
    auto second = storedRecord("00000000-0000-4000-8000-000000000002", "school");
    auto other = storedRecord("00000000-0000-4000-8000-000000000003", "personal");
    first.lastFocusedAt = second.lastFocusedAt = kStartDate - 5;
    // The greater id is passed first, so taking the last record in the list would give the wrong
    // answer. With equal times, the id ending in 2 beats the one ending in 1.
    ASSERT_EQ(store->replaceWorkspace(workspaceWith(*store, {second, first, other})), std::nullopt);
    const auto& latest = store->latestFocusedRecordByProject().get();
    EXPECT_EQ(latest.at(pid("school")), second.id);
    // The "personal" record was never focused, and such a project gets no entry rather than an
    // empty one.
    EXPECT_FALSE(latest.contains(pid("personal")));
}

TEST_F(StoreSnapshot, ReplacementForgetsLiveWindowsButKeepsParkedBindingsAndGeometry) {
    const auto window = makeWindow(10, 1);
    assign(window);
    // Parks the bindings of process 10, which the replacement must keep while it forgets the live
    // ones.
    store->suspendBindings(10);
    store->pauseGeometry();
    // Held to compare afterwards: the same lease must still be current, so replacing the workspace
    // does not end the pause or issue a new lease.
    const auto lease = store->geometryWriteLease().get();
    ASSERT_EQ(store->replaceWorkspace(workspaceWith(*store, {})), std::nullopt);
    EXPECT_TRUE(store->recordIDByWindowID().get().empty());
    EXPECT_TRUE(store->bindingLifetimes().get().empty());
    EXPECT_TRUE(store->knownWindowIDs().get().empty());
    EXPECT_EQ(store->suspendedBindings().get().size(), 1u);
    EXPECT_EQ(store->topologyGeneration().get(), 1u);
    EXPECT_TRUE(store->geometryIsPaused().get());
    EXPECT_EQ(store->geometryWriteLease().get(), lease);
}

TEST_F(StoreSnapshot, ReplacementRefusesAnInvalidWorkspaceAndChangesNothing) {
    auto workspace = workspaceWith(*store, {});
    // The layouts still name projects that are now gone, so the workspace contradicts itself.
    workspace.projects.clear();
    // Both snapshots are given the same time, so any difference between them would come from the
    // workspace itself.
    const auto before = store->workspaceSnapshot(kStartDate);
    EXPECT_TRUE(store->replaceWorkspace(workspace));
    EXPECT_EQ(store->workspaceSnapshot(kStartDate), before);
}

TEST_F(StoreSnapshot, ApplicationKeepsTheRoutingSwitchAndRefusesOtherRecordsOrActiveProject) {
    assign(makeWindow(10, 1));
    auto workspace = store->workspaceSnapshot(kStartDate);
    workspace.automaticRoutingEnabled = true;
    ASSERT_EQ(store->applyWorkspace(workspace), std::nullopt);
    // The rest of the workspace is accepted, but the routing switch keeps the store's value.
    EXPECT_FALSE(store->automaticRoutingEnabled().get());

    const WorkspaceValidationError refused{WorkspaceValidationError::Kind::invalidProjectLayouts};
    auto fewer = store->workspaceSnapshot(kStartDate);
    fewer.windows.clear();
    // The member orders are emptied too, so the workspace agrees with itself and is refused for
    // lacking the store's record.
    for (auto& layout : fewer.projectLayouts) layout.memberOrder.clear();
    EXPECT_EQ(store->applyWorkspace(fewer), refused);
    auto otherActive = store->workspaceSnapshot(kStartDate);
    otherActive.activeProjectID = pid("personal");
    EXPECT_EQ(store->applyWorkspace(otherActive), refused);
    EXPECT_EQ(store->recordsByID().get().size(), 1u);
}

TEST_F(StoreSnapshot, ApplicationInvalidatesBindingWriteLeases) {
    const auto window = makeWindow(10, 1);
    assign(window);
    store->beginExpectedFrameWrite(window.id, {0, 0, 500, 500});
    const auto lease = store->bindingWriteLease(window.id);
    ASSERT_TRUE(lease);
    // Applying the store's own snapshot changes no content, yet it still ends the lease and drops
    // the expected frame writes. Writers must therefore take a new lease after each successful
    // application.
    ASSERT_EQ(store->applyWorkspace(store->workspaceSnapshot()), std::nullopt);
    EXPECT_FALSE(lease->isValid());
    EXPECT_TRUE(store->expectedFrameWrites().get().empty());
}

struct BrokenInvariantCase {
    const char* reason;
    // Breaks the store given two windows already bound to their records.
    std::function<void(ProjectStore&, const WindowIdentifier (&)[2], const WindowRecordID (&)[2])> breakIt;
    // The check of a change that touched the windows and records involved finds it too.
    bool touchedCheckFindsIt = true;
};

TEST_F(StoreSnapshot, EachBrokenInvariantReachesTheFatalStopWithItsReason) {
    const WindowIdentifier unknown{99, 9};
    const WindowRecordID missing{*Uuid::parse("00000000-0000-4000-8000-0000000000FF")};
    const std::vector<BrokenInvariantCase> cases{
        {"window and record binding counts differ",
         [&](ProjectStore& s, const auto& w, const auto& r) {
             // Only the window-to-record direction is replaced. It now has three entries against
             // the two of the opposite direction.
             s.setRecordIDByWindowID({{w[0], r[0]}, {w[1], r[1]}, {unknown, missing}});
         }},
        // The same binding also names a missing record: the unknown window is reported first.
        {"a binding refers to an unknown window",
         [&](ProjectStore& s, const auto& w, const auto& r) {
             // Two entries again, so the counts agree and the check gets as far as looking at the
             // window.
             s.setRecordIDByWindowID({{w[0], r[0]}, {unknown, missing}});
         }},
        {"a binding refers to a missing record",
         [&](ProjectStore& s, const auto& w, const auto& r) {
             // Both windows are known here, which leaves the record as the only thing to report.
             s.setRecordIDByWindowID({{w[0], r[0]}, {w[1], missing}});
         }},
        {"window and record bindings disagree",
         [&](ProjectStore& s, const auto& w, const auto& r) {
             // Every window and record exists and the counts match; only comparing the two
             // directions reveals the swap.
             s.setRecordIDByWindowID({{w[0], r[1]}, {w[1], r[0]}});
         }},
        {"the workspace snapshot fails validation (WorkspaceValidationError)",
         [&](ProjectStore& s, const auto&, const auto&) {
             auto projects = s.projects().get();
             // A blank name breaks a rule of the workspace as a whole and leaves the bindings
             // consistent.
             projects[0].name = " ";
             s.setProjects(projects);
         },
         false},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.reason);
        // Each case needs a new store, since the previous one was left broken.
        store = makeStore(VirtualProject::defaultProjects(), pid("school"));
        const WindowIdentifier windows[2] = {makeWindow(10, 1).id, makeWindow(10, 2).id};
        const WindowRecordID records[2] = {assign(makeWindow(10, 1)), assign(makeWindow(10, 2))};
        ASSERT_EQ(store->invariantViolation(), std::nullopt);
        broken.breakIt(*store, windows, records);
        EXPECT_EQ(store->invariantViolation(), broken.reason);
        if (broken.touchedCheckFindsIt) {
            // Lists every identifier the cases use, including the unknown window and the missing
            // record, so one set serves them all.
            const ProjectStore::TouchedEntries touched{{windows[0], windows[1], unknown},
                                                       {records[0], records[1], missing}};
            EXPECT_EQ(store->invariantViolation(touched), broken.reason);
        }
        fatalReasons.clear();
        // In the fixture the stop adds its reason to fatalReasons instead of ending the process,
        // so the loop can go on. The list is emptied around the call so that exactly one reason is
        // seen.
        store->checkInvariants();
        EXPECT_EQ(fatalReasons, std::vector<std::string>{broken.reason});
        fatalReasons.clear();
    }
}

TEST(LastFatalReason, WritesTheFirst300CharactersPrivatelyCreatingFolders) {
    // The process id keeps concurrent runs apart. The nested "data" folder is not created here, so
    // the write succeeds only if the recorder makes the missing folders.
    const auto folder =
        std::filesystem::temp_directory_path() / ("quorvane-reason-" + std::to_string(::getpid())) / "data";
    std::filesystem::remove_all(folder.parent_path());
    const auto file = lastFatalReasonFile(XdgPaths{folder, {}, {}});
    std::string reason;
    // 310 characters take 620 bytes. Cutting at 300 bytes would keep only 150 of them, so the
    // count below proves that the limit is in characters.
    for (int i = 0; i < 310; ++i) reason += "\xC3\xA9";  // é, one character of two bytes
    recordLastFatalReason(reason, file);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(characterCount(text.str()), 300u);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::filesystem::remove_all(folder.parent_path());
}

TEST(LastFatalReasonDeathTest, TheProductionStopRecordsTheReasonAndAborts) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quorvane-stop-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const auto file = folder / "last-fatal-reason.txt";
    // EXPECT_DEATH runs the stop in a child process, so the file it leaves behind is how this
    // process learns the recorded reason.
    EXPECT_DEATH(stopForBrokenWorkspaceInvariant("a binding refers to an unknown window", file), "");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The stop puts its own prefix before the reason it was given.
    EXPECT_EQ(text.str(), "Workspace invariant: a binding refers to an unknown window");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvane::testing
