/*
 * Two tests start programs through desktop entries they write into the desktop's application
 * folder. For the retry test, a first object graph assigns a live client window to a project, adds
 * a record for an entry whose program does not exist, saves both and lets the client quit. A
 * second graph over the same temporary folder recovers that file, and a recovery controller wired
 * to it starts the program on retry and places its window. Plain test code drives the coroutines
 * through run, which spawns them on the desktop's main and waits. The other test starts programs
 * that show no window and checks that the pool still takes work.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "async/TaskHandle.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "platform/AccessibilityNames.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/WorkspaceApplicationLauncher.h"
#include "support/TemporaryFolder.h"
#include "x11/X11TestProjects.h"

// Relaunching a saved application from its desktop entry on the user's retry, against a real server and
// window manager, in real time.
namespace quorvane::x11test {
namespace {

// The desktop entry's file name without its suffix, and also the identifier that records and
// statuses are looked up by.
const std::string relaunched = "com.example.Relaunched";
const std::string missing = "com.example.Missing";
// Reaches the client as one argument: no shell ever sees it.
const std::string title = "Notes; $(id) `uname` & done";
// Differs in every value from the 60, 60, 300 × 200 of the first client, and the Exec line names
// no frame, so a window found here got it from the saved record.
const CodableFrame savedFrame{240, 180, 420, 300};

// The temporary folder is shared by all rigs of one test, which is how the second rig finds what
// the first one saved.
class X11ApplicationRelaunch : public ::testing::Test {
protected:
    // Four backslashes in this source are two in the file; the string rule leaves one and the
    // quoting rule drops that one, so the client gets $(id) with no backslash and its title equals
    // the constant above.
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        // Inside a quoted argument '"', '`', '$' and '\' take a backslash, which the string escapes double.
        std::ofstream(desktop_.applicationFolder() / (relaunched + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Relaunched\nStartupWMClass=Relaunched\n"
            << "Exec=\"" << testClientPath()
            << "\" --class Relaunched --window \"Notes; \\\\$(id) \\\\`uname\\\\` & done\"\n";
        std::ofstream(desktop_.applicationFolder() / (missing + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Missing\nExec=/nonexistent/quorvane-missing\n";
    }

    // Makes a fresh object graph on each call, always over the same desktop and folder.
    std::unique_ptr<testing::WorkspaceRig> newRig() {
        return std::make_unique<testing::WorkspaceRig>(platform_.on(desktop_), temporary_.path(),
                                                       static_cast<std::int32_t>(::getpid()));
    }
    // Runs a coroutine to its end from plain test code. A timeout fails the test but returns only
    // from this function, so the caller goes on to its own checks.
    void run(Task<void> task, std::chrono::milliseconds timeout = 60s) {
        bool done = false;
        spawn(desktop_.main(), finish(std::move(task), done));
        ASSERT_TRUE(desktop_.waitUntil([&] { return done; }, timeout));
    }
    // Takes the task by value, so that this coroutine's frame owns it while it is suspended; the
    // flag is set only after the task has completed.
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }
    static Task<void> refresh(testing::WorkspaceRig& rig) { co_await rig.discovery->refreshWindows(); }
    // The workspace is taken by value and so lives in the coroutine's frame, while the rig is only
    // referenced and must outlast the run.
    static Task<void> save(testing::WorkspaceRig& rig, PersistedWorkspace workspace) {
        const auto error = co_await rig.persistence->save(std::move(workspace));
        EXPECT_FALSE(error.has_value());
    }

    // Looks at the registry as it stands and returns the first match. A window without a title
    // never matches.
    std::optional<WindowDescriptor> managed(testing::WorkspaceRig& rig, const std::string& wanted) {
        for (const WindowDescriptor& window : rig.discovery->managedWindows().get())
            if (window.title == wanted) return window;
        return std::nullopt;
    }

    // A first run of the application leaves one record of its window in the active project, with a saved
    // frame, and a record of an application whose program is gone; then the application quits.
    void saveWorkspace() {
        // The class is the one the entry gives as StartupWMClass; the check of the bundle
        // identifier below depends on the window being matched to that entry.
        const std::int32_t pid = desktop_.startClient("Relaunched");
        ASSERT_TRUE(desktop_.open(pid, {title, Rect(60, 60, 300, 200)}).has_value());
        auto first = newRig();
        run(first->recover());
        std::optional<WindowDescriptor> window;
        // Every poll scans again, because the window may be open on the server before a scan finds
        // it.
        ASSERT_TRUE(desktop_.waitUntil([&] {
            run(refresh(*first));
            return (window = managed(*first, title)).has_value();
        }));
        ASSERT_EQ(window->bundleIdentifier, relaunched);
        ASSERT_FALSE(
            first->store.assignWindow(*window, school, AssignmentOrigin::manual(), std::nullopt, {}));
        PersistedWorkspace workspace = first->store.workspaceSnapshot();
        ASSERT_EQ(workspace.windows.size(), 1u);
        // The snapshot is a copy, so this edit and those below reach the next rig only through the
        // save at the end.
        workspace.windows[0].savedFrame = savedFrame;
        PersistedWindowRecord gone = workspace.windows[0];
        // Records are looked up by ID, so the copied record needs one of its own.
        gone.id = WindowRecordID{*Uuid::parse("00000000-0000-0000-0000-00000000AB01")};
        gone.fingerprint.bundleIdentifier = missing;
        workspace.windows.push_back(gone);
        // Keeps the project's member order in step with the window list, which now has two
        // records.
        for (ProjectLayoutConfiguration& layout : workspace.projectLayouts)
            if (layout.projectID == school) layout.memberOrder.push_back(gone.id);
        run(save(*first, workspace));
        // The client goes only after the save, so the next rig meets a record whose window no
        // longer exists.
        desktop_.quit(pid);
        desktop_.settle();
    }

    // Discovery keeps a callback that reaches the controller, and the controller keeps callbacks
    // that reach discovery. All of them capture weakly, since strong captures would form a cycle
    // that keeps both alive. The caller must hold the returned pointer.
    std::shared_ptr<ApplicationRecoveryController> recoveryFor(testing::WorkspaceRig& rig) {
        std::weak_ptr<WindowDiscoveryController> discovery = rig.discovery;
        auto recovery = ApplicationRecoveryController::create(
            {rig.store, rig.mutations, *rig.controller, *rig.discovery,
             std::make_unique<WorkspaceApplicationLauncher>(desktop_.desktop().applications()),
             std::make_unique<RecoveryDeadlineScheduler>(platform_.clock, desktop_.main(), platform_.uuids),
             rig.visibility, rig.frames, rig.focus,
             [discovery]() -> std::vector<WindowDescriptor> {
                 if (const auto strong = discovery.lock()) return strong->managedWindows().get();
                 return {};
             },
             [discovery](const std::string& bundle) {
                 // Reconciles just the processes of the application asked about, and does nothing
                 // when discovery is gone or gives no list of running applications.
                 const auto strong = discovery.lock();
                 if (!strong) return;
                 if (const auto running = strong->runningApplications())
                     for (const RunningApplicationInfo& application : *running)
                         if (application.bundleIdentifier == bundle)
                             strong->reconcileApplication(application);
             },
             desktop_.main()});
        std::weak_ptr<ApplicationRecoveryController> weak = recovery;
        // Passes registry changes on to the controller. In the test the controller is destroyed
        // before the rig, and from then on the failed lock makes a change do nothing.
        rig.discovery->setOnWindowsChanged([weak](const ManagedWindowRegistryChange& change) {
            if (const auto strong = weak.lock()) strong->handleRegistryChange(change);
        });
        return recovery;
    }

    // Position and size are two separate reads; if either brings no value of its type there is no
    // frame, and a polling caller tries again.
    std::optional<Rect> frameOf(const AccessibilityElement& window) {
        auto& accessibility = desktop_.desktop().accessibility();
        const auto position = accessibility.copyAttribute(window, ax::attribute::position);
        const auto size = accessibility.copyAttribute(window, ax::attribute::size);
        if (position.get<Point>() == nullptr || size.get<Size>() == nullptr) return std::nullopt;
        return Rect(*position.get<Point>(), *size.get<Size>());
    }

    std::size_t instances(const std::string& identifier) {
        const auto running = desktop_.desktop().applications().runningApplications();
        if (!running) return 0;
        return static_cast<std::size_t>(
            std::count_if(running->begin(), running->end(),
                          [&](const auto& each) { return each.applicationIdentifier == identifier; }));
    }

    // Declared first and so destroyed last, after the platform and the folder.
    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
};

TEST_F(X11ApplicationRelaunch, RetryStartsTheEntryOnceAndPlacesItsWindowOnTheSavedFrame) {
    saveWorkspace();
    auto rig = newRig();
    run(rig->recover());
    auto recovery = recoveryFor(*rig);
    recovery->setRuntimeReady(true);
    // Reads the map anew on each call. None means that the application has no entry, which further
    // down is the sign that its recovery is over.
    const auto status = [&](const std::string& bundle) {
        const auto& statuses = recovery->statuses().get();
        const auto found = statuses.find(bundle);
        return found == statuses.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(status(relaunched), ApplicationRecoveryStatus::notRunning())
        << "nothing starts without a retry";
    EXPECT_EQ(instances(relaunched), 0u);

    recovery->retryAll();
    desktop_.settle();
    recovery->retryAll();  // during the start: no second instance

    std::optional<WindowRecordID> record;
    // The ID was made by the first rig, so the record is found again by its application.
    for (const auto& [id, each] : rig->store.recordsByID().get())
        if (each.fingerprint.bundleIdentifier == relaunched) record = id;
    ASSERT_TRUE(record.has_value());
    ASSERT_TRUE(desktop_.waitUntil([&] { return rig->store.windowID(*record).has_value(); }, 20s))
        << "the relaunched window was not recovered";
    const auto window = managed(*rig, title);
    ASSERT_TRUE(window.has_value()) << "the title reached the client as one argument";
    const auto element = window->accessibilityElement.rawValue;
    // Each value may be off by up to 3: an x of 243 passes for the saved 240, 244 does not.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 3; };
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            const auto frame = frameOf(element);
            return frame && near(frame->origin.x, savedFrame.x) && near(frame->origin.y, savedFrame.y) &&
                   near(frame->size.width, savedFrame.width) && near(frame->size.height, savedFrame.height);
        },
        10s));
    EXPECT_TRUE(desktop_.waitUntil([&] { return !status(relaunched).has_value(); }, 10s))
        << "the pass ends by settling the status";
    // Gives a second process, had the repeated retry started one, time to show up in the count.
    desktop_.settle();
    EXPECT_EQ(instances(relaunched), 1u);
    // A missing status also differs from waiting and would end this wait, which is why the next
    // line asks for a value before it is read.
    ASSERT_TRUE(
        desktop_.waitUntil([&] { return status(missing) != ApplicationRecoveryStatus::waiting(); }, 10s));
    ASSERT_TRUE(status(missing).has_value());
    EXPECT_EQ(
        message(*status(missing)),
        "Application launch failed: generic, code 2. Check that the application is installed and can be "
        "opened.");

    // The controller works on the rig's parts, so it is stopped while they are still alive.
    run(recovery->stop());
    for (const std::string& reason : rig->fatalReasons) ADD_FAILURE() << reason;
}

// Applications that start but show no window for a while: each launch waits for a window up to its
// timeout, yet none holds a thread of the background pool meanwhile, so other work runs at once. Each is
// xprop watching the root window (its output dropped): a client without a window, which ends with its server.
TEST(X11SlowLaunchTest, LaunchesWaitingForAWindowLeaveThePoolFree) {
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    const std::vector<std::string> identifiers = {"com.example.SlowOne", "com.example.SlowTwo",
                                                  "com.example.SlowThree"};
    // The exec replaces the shell with xprop, so each launch leaves one process and no shell
    // waiting for a child.
    for (const std::string& identifier : identifiers)
        std::ofstream(desktop.applicationFolder() / (identifier + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Slow\n"
            << "Exec=/bin/sh -c \"exec /usr/bin/xprop -root -spy >/dev/null\"\n";
    WorkspaceApplicationsProviding& applications = desktop.desktop().applications();
    // Shared: the launches end with the desktop, after the test's own values.
    const auto outcomes = std::make_shared<std::vector<std::optional<LaunchOutcome>>>(identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i)
        applications.launch(identifiers[i],
                            [outcomes, i](LaunchOutcome outcome) { (*outcomes)[i] = outcome; });

    // Shared with the job, which may still run after a timed-out wait has let the test body end.
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    desktop.pool().submit([ran] { *ran = true; });
    EXPECT_TRUE(desktop.waitUntil([&] { return ran->load(); }, 5s)) << "the launches hold the pool";
    // An empty outcome together with isLaunching shows that the launches were still pending when
    // the pool ran the job, and had not simply failed early.
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        EXPECT_EQ((*outcomes)[i], std::nullopt) << identifiers[i] << " still waits for its window";
        EXPECT_TRUE(applications.isLaunching(identifiers[i]));
    }
}

}  // namespace
}  // namespace quorvane::x11test
