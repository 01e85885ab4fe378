/*
 * A first object graph saves five windows in two projects and is dropped while the windows stay
 * open. A second graph over the same folder, display and process number must then bind the saved
 * records to those windows and minimise the ones in the Development project. Both tests begin with
 * saveWorkspace(), subscribe to the transaction depth before recovery starts, and drive each
 * coroutine through run(). The second test also takes the window manager and the permission away
 * halfway, then gives them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "async/TaskHandle.h"
#include "platform/AccessibilityNames.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "support/TemporaryFolder.h"
#include "x11/X11TestProjects.h"

// Start-up recovery of a saved workspace by a fresh object graph, against a real server and window
// manager, in real time.
namespace quorvane::x11test {
namespace {

class X11WorkspaceRecovery : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desktop_.ready()); }

    // Each graph gets the same temporary folder and this process's own identifier, so a later
    // graph reads what an earlier one saved.
    std::unique_ptr<testing::WorkspaceRig> newRig() {
        return std::make_unique<testing::WorkspaceRig>(platform_.on(desktop_), temporary_.path(),
                                                       static_cast<std::int32_t>(::getpid()));
    }
    void run(Task<void> task, std::chrono::milliseconds timeout = 60s) {
        bool done = false;
        spawn(desktop_.main(), finish(std::move(task), done));
        ASSERT_TRUE(desktop_.waitUntil([&] { return done; }, timeout));
    }
    // The task is taken by value, so this coroutine's frame owns it while suspended. `done` refers
    // to a local of run() and turns true only after the task has completed.
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }
    static Task<void> save(testing::WorkspaceRig& rig) {
        const auto error = co_await rig.mutations.persist(true);
        // An EXPECT, because the ASSERT macros leave with a plain `return`, which a coroutine does
        // not allow.
        EXPECT_FALSE(error.has_value());
    }

    // The managed descriptor of the window titled so, once discovery lists it.
    WindowDescriptor managed(testing::WorkspaceRig& rig, const std::string& title) {
        return managedWindow(desktop_, rig, title);
    }
    // Keeps in `writes` the workspace file writes made before the recovery transaction's end began its save.
    static Connection noteTransactionEnd(testing::WorkspaceRig& rig, int& writes) {
        // The callback holds references to the rig and the counter, so both must outlive the
        // subscription; the tests declare the counter before the Connection for that reason.
        return rig.mutations.subscribe(rig.mutations.recoveryTransactionDepth(),
                                       [&rig, &writes](const std::int64_t& depth) {
                                           // A later return to depth 0 overwrites the count. With
                                           // 3 writes noted here and 4 at the end of the test, the
                                           // difference is the single save that followed the
                                           // transaction.
                                           if (depth == 0) writes = rig.replacer.workspaceWrites;
                                       });
    }
    bool hidden(const WindowDescriptor& window) {
        const AttributeRead read = desktop_.desktop().accessibility().copyAttribute(
            window.accessibilityElement.rawValue, ax::attribute::minimized);
        // A read that holds no bool gives a null pointer and counts as not hidden.
        return read.get<bool>() != nullptr && *read.get<bool>();
    }

    // Three xterms and two test-client windows in two projects, saved by a first object graph that is
    // then dropped.
    void saveWorkspace() {
        ASSERT_NE(desktop_.startXterm("SchoolTerm"), 0);
        ASSERT_NE(desktop_.startXterm("DevTermOne"), 0);
        ASSERT_NE(desktop_.startXterm("DevTermTwo"), 0);
        const std::int32_t notes = desktop_.startClient("Notes");
        ASSERT_TRUE(desktop_.open(notes, {"SchoolNotes", Rect(60, 60, 420, 300)}).has_value());
        const std::int32_t editor = desktop_.startClient("Editor");
        ASSERT_TRUE(desktop_.open(editor, {"DevEditor", Rect(500, 80, 420, 300)}).has_value());
        auto first = newRig();
        // Recovery has to reach the ready state before windows are assigned, since managed() needs
        // this graph's discovery to list them.
        run(first->recover());
        ASSERT_EQ(first->recovery.state().get(), WorkspaceRecoveryState::ready());
        // Two windows go to School and three to Development. The tests rely on this split: five
        // bound records, three windows hidden, two left showing.
        for (const auto& [title, project] :
             std::vector<std::pair<std::string, ProjectID>>{{"SchoolTerm", school},
                                                            {"SchoolNotes", school},
                                                            {"DevTermOne", development},
                                                            {"DevTermTwo", development},
                                                            {"DevEditor", development}})
            EXPECT_FALSE(first->store.assignWindow(managed(*first, title), project,
                                                   AssignmentOrigin::manual(), std::nullopt, {}));
        // The explicit save comes last, because `first` is destroyed on return and the next graph
        // has only the folder to start from.
        run(save(*first));
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
};

TEST_F(X11WorkspaceRecovery, AFreshObjectGraphRebindsAndHidesTheOtherProject) {
    saveWorkspace();
    auto rig = newRig();
    WorkspaceRecoveryCoordinator& coordinator = rig->recovery;
    int writesAtEnd = -1;
    const Connection ended = noteTransactionEnd(*rig, writesAtEnd);

    run(coordinator.start(true, false));

    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::ready());
    EXPECT_EQ(rig->store.windowIDByRecordID().get().size(), 5u);
    for (const std::string title : {"DevTermOne", "DevTermTwo", "DevEditor"}) {
        const WindowDescriptor window = managed(*rig, title);
        // Minimising is a request that the window manager carries out in its own time, so the
        // state is polled for up to 5 seconds.
        EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(window); }, 5s)) << title;
    }
    // Checked after the Development windows are known to be hidden, when a wrongly minimised
    // School window has had time to show.
    EXPECT_FALSE(hidden(managed(*rig, "SchoolTerm")));
    EXPECT_FALSE(hidden(managed(*rig, "SchoolNotes")));
    EXPECT_TRUE(rig->controller->acceptsRecoveryRequests());
    EXPECT_EQ(rig->replacer.workspaceWrites - writesAtEnd, 1) << "one write for the transaction";
    for (const std::string& reason : rig->fatalReasons) ADD_FAILURE() << reason;
}

TEST_F(X11WorkspaceRecovery, PermissionLostDuringThePassWaitsAndFinishesWhenItReturns) {
    saveWorkspace();
    auto rig = newRig();
    WorkspaceRecoveryCoordinator& coordinator = rig->recovery;
    int writesAtEnd = -1;
    const Connection ended = noteTransactionEnd(*rig, writesAtEnd);
    // The window manager stops as the first minimise batch begins; the runtime reports the lost trust.
    bool stopped = false;
    // Held weakly, since the callback is stored inside the rig and a strong pointer there would
    // keep the rig's controller alive.
    std::weak_ptr<WorkspaceController> weak = rig->controller;
    rig->visibility.setMinimizationLease([&, weak]() -> std::shared_ptr<GeometryWriteLease> {
        // Only the first call causes the outage; any later one, such as after the permission
        // returns, just fetches the lease.
        if (!stopped) {
            stopped = true;
            EXPECT_TRUE(desktop_.session().stopWindowManager());
            // Posted to the main queue instead of awaited here, so the callback can return its
            // lease while the coordinator learns of the loss separately.
            desktop_.main().post(
                [&] { spawn(desktop_.main(), coordinator.setAccessibilityPermission(false)); });
        }
        const auto strong = weak.lock();
        return strong ? strong->state().windowCommandLease.get() : nullptr;
    });

    run(coordinator.start(true, false));
    // The loss of permission runs as a coroutine of its own that run() does not wait for, so the
    // pass must be seen to stop before the state is read.
    ASSERT_TRUE(desktop_.waitUntil([&] { return !coordinator.isRecovering(); }, 10s));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::waitingForPermission());
    EXPECT_FALSE(rig->controller->acceptsRecoveryRequests());

    // The window manager comes back first: the returning permission resumes recovery, whose
    // minimise requests need it running.
    ASSERT_TRUE(desktop_.session().startWindowManager());
    run(coordinator.setAccessibilityPermission(true));

    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::ready());
    EXPECT_FALSE(coordinator.recoveryTransactionIsOpen());
    // Being interrupted must not cost an extra save: counted from the last time the depth reached
    // 0, there is still exactly one write.
    EXPECT_EQ(rig->replacer.workspaceWrites - writesAtEnd, 1) << "one write for the transaction";
    EXPECT_EQ(rig->store.windowIDByRecordID().get().size(), 5u);
    for (const std::string title : {"DevTermOne", "DevTermTwo", "DevEditor"}) {
        const WindowDescriptor window = managed(*rig, title);
        EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(window); }, 5s)) << title;
    }
    for (const std::string& reason : rig->fatalReasons) ADD_FAILURE() << reason;
}

}  // namespace
}  // namespace quorvane::x11test
