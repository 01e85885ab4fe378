#pragma once

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "async/WeakCapture.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/WorkspaceApplicationLauncher.h"
#include "workspace/ScriptedLayoutApplying.h"
#include "workspace/WorkspaceSimFixture.h"

namespace quorvane {

inline void PrintTo(const ApplicationRecoveryStatus& status, std::ostream* out) {
    *out << message(status);
}

}  // namespace quorvane

namespace quorvane::testing {

// The real launcher, counting the launches it is asked for.
class CountingLauncher final : public RecoveryApplicationLaunching {
public:
    explicit CountingLauncher(WorkspaceApplicationsProviding& applications) : launcher_(applications) {}

    bool isApplicationRunning(const std::string& bundleIdentifier) override {
        return launcher_.isApplicationRunning(bundleIdentifier);
    }
    Task<std::optional<ApplicationLaunchFailure>> launchApplication(std::string bundleIdentifier) override {
        launches.push_back(bundleIdentifier);
        co_return co_await launcher_.launchApplication(std::move(bundleIdentifier));
    }

    std::vector<std::string> launches;

private:
    WorkspaceApplicationLauncher launcher_;
};

// Application recovery wired into the workspace rig on the simulated desktop as the composition root wires
// it, over the real file store in a temporary folder. Saved records of an earlier run: application A
// (running again, no windows yet) with "A one" (active project, minimised by the system), "A two" (inactive
// project) and "A three" (active, focused last); application B (not running) with "B one"; and a record of
// "unknown.42".
class ApplicationRecoverySim : public WorkspaceSim {
protected:
    static inline const ProjectID school{"school"};
    static inline const ProjectID development{"development"};
    static inline const std::string appA = "org.example.A";
    static inline const std::string appB = "org.example.B";
    static inline const Rect frameOne{200, 150, 640, 480};
    static inline const Rect frameThree{900, 300, 500, 400};
    static inline const Rect frameB{50, 60, 700, 500};

    ApplicationRecoverySim() {
        auto counting = std::make_unique<CountingLauncher>(desktop.applications());
        launcher = counting.get();
        auto deadlines = std::make_unique<RecoveryDeadlineScheduler>(clock, main, uuids);
        scheduler = deadlines.get();
        std::weak_ptr<WindowDiscoveryController> discovery = rig.discovery;
        recovery = ApplicationRecoveryController::create(
            {rig.store, rig.mutations, *rig.controller, *rig.discovery, std::move(counting),
             std::move(deadlines), rig.visibility, rig.frames, rig.focus,
             [discovery]() -> std::vector<WindowDescriptor> {
                 if (const auto strong = discovery.lock()) return strong->managedWindows().get();
                 return {};
             },
             [this, discovery](const std::string& bundle) {
                 ++reconciliations;
                 const auto strong = discovery.lock();
                 if (!strong) return;
                 const auto running = strong->runningApplications();
                 if (!running) return;
                 for (const RunningApplicationInfo& application : *running)
                     if (application.bundleIdentifier == bundle) strong->reconcileApplication(application);
             },
             main});
        std::weak_ptr<ApplicationRecoveryController> weak = recovery;
        controller().hooks().onRoutingSnapshot =
            [weak](std::vector<WindowDescriptor> windows, WindowRoutingTrigger trigger,
                   std::optional<WindowIdentifier> focused) -> Task<void> {
            if (const auto strong = weak.lock())
                co_await strong->handleRoutingSnapshot(std::move(windows), trigger, focused);
        };
        controller().hooks().onProjectActivated =
            weakCallback(weak, &ApplicationRecoveryController::handleProjectActivation);
        rig.discovery->setOnWindowsChanged(
            weakCallback(weak, &ApplicationRecoveryController::handleRegistryChange));
        saves = rig.mutations.subscribe(rig.mutations.nextSnapshotSequence(), [this](const std::uint64_t&) {
            // Inside a recovery transaction only forced writes happen.
            if (rig.mutations.recoveryTransactionDepth().get() == 0) ++saveCount;
        });
    }

    void TearDown() override {
        if (recovery) run(recovery->stop());
        WorkspaceSim::TearDown();
    }

    // Builds the saved workspace described above, writes it to the file and opens the workspace from it.
    void openSavedWorkspace() {
        const auto a = desktop.addApplication({.identifier = appA, .name = "A"});
        const auto one = desktop.addWindow(a.pid(), {.title = "A one", .frame = frameOne});
        const auto two = desktop.addWindow(a.pid(), {.title = "A two"});
        const auto three = desktop.addWindow(a.pid(), {.title = "A three", .frame = frameThree});
        const auto b = desktop.addApplication({.identifier = appB, .name = "B"});
        const auto bOne = desktop.addWindow(b.pid(), {.title = "B one", .frame = frameB});
        recordOne = assign(one, school);
        recordTwo = assign(two, development);
        recordThree = assign(three, school);
        recordB = assign(bOne, school);
        PersistedWorkspace workspace = store().workspaceSnapshot();
        for (PersistedWindowRecord& record : workspace.windows) {
            if (record.id == recordOne) {
                record.quorvaneOwnedMinimizedState = oneOwned;
                record.lastFocusedAt = 100;
            }
            if (record.id == recordThree) record.lastFocusedAt = 200;
        }
        PersistedWindowRecord unknown = workspace.windows.front();
        unknown.id = WindowRecordID{*Uuid::parse("00000000-0000-0000-0000-0000000000C0")};
        unknown.fingerprint.bundleIdentifier = "unknown.42";
        workspace.windows.push_back(unknown);
        for (ProjectLayoutConfiguration& layout : workspace.projectLayouts)
            if (layout.projectID == unknown.membership.projectID) layout.memberOrder.push_back(unknown.id);
        // The records come from an earlier run: A runs again, without windows yet; B does not run.
        desktop.terminateApplication(a.pid());
        desktop.terminateApplication(b.pid());
        pidA = desktop.addApplication({.identifier = appA, .name = "A"}).pid();
        const auto saved = run(rig.persistence->save(workspace));
        ASSERT_FALSE(saved.has_value()) << message(*saved);
        open();
        saveCount = 0;
    }

    WindowRecordID assign(const AccessibilityElement& element, const ProjectID& project) {
        const WindowDescriptor window = managed(element);
        EXPECT_FALSE(store().assignWindow(window, project, AssignmentOrigin::manual(), std::nullopt, {}));
        return store().recordID(window.id).value_or(WindowRecordID{});
    }

    // A installed again for launching.
    void installB(Duration delay, std::optional<int> failureCode = std::nullopt) {
        desktop.install({.application = {.identifier = appB, .name = "B"},
                         .windows = {{.title = "B one"}},
                         .launchDelay = delay,
                         .failureCode = failureCode});
    }

    // A opens its windows again, as an application does after a slow start; discovery hears of them as the
    // window observers would tell it.
    void reopenA(SimWindow one = {.minimized = true}, SimWindow two = {}, SimWindow three = {}) {
        one.title = "A one";
        two.title = "A two";
        three.title = "A three";
        for (const SimWindow& window : {one, two, three}) desktop.addWindow(pidA, window);
        rig.discovery->reconcileApplication(RunningApplicationInfo::make(pidA, appA, "A"));
    }

    // A layout collaborator places the windows; it answers no layout result unless scripted.
    void useScriptedLayout() {
        layouts = std::make_shared<ScriptedLayoutApplying>(store());
        controller().setLayoutController(layouts);
    }

    void advance(Duration duration) {
        clock.advance(duration);
        main.runUntilIdle();
    }
    void settle() {
        drive([] { return true; });
    }
    // Ready, with the passes and flushes this started run to their end.
    void becomeReady() {
        recovery->setRuntimeReady(true);
        drive([&] { return !recovery->isDraining() && !recovery->eventToken(); });
    }

    std::optional<ApplicationRecoveryStatus> status(const std::string& bundle) const {
        const auto& statuses = recovery->statuses().get();
        const auto found = statuses.find(bundle);
        return found == statuses.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<AccessibilityElement> windowTitled(std::int32_t pid, const std::string& title) {
        for (const auto& window : desktop.windowsOf(pid))
            if (desktop.window(window)->title == title) return window;
        return std::nullopt;
    }
    std::optional<std::int32_t> pidOf(const std::string& bundle) {
        for (std::int32_t pid = 1; pid < 2000; ++pid)
            if (const auto application = desktop.application(pid);
                application && application->applicationIdentifier == bundle)
                return pid;
        return std::nullopt;
    }
    bool bound(const WindowRecordID& record) { return store().windowIDByRecordID().get().contains(record); }

    CountingLauncher* launcher = nullptr;
    RecoveryDeadlineScheduler* scheduler = nullptr;
    std::shared_ptr<ApplicationRecoveryController> recovery;
    std::shared_ptr<ScriptedLayoutApplying> layouts;
    bool oneOwned = true;  // the record of "A one" says the system minimised it
    std::int32_t pidA = 0;
    WindowRecordID recordOne, recordTwo, recordThree, recordB;
    int reconciliations = 0;
    // Saves outside recovery transactions (the visibility service writes minimise ownership at once).
    int saveCount = 0;
    Connection saves;
};

}  // namespace quorvane::testing
