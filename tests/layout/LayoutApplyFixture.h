/*
 * Wires a layout controller to a store, a mutation controller and a frame restoration service on a
 * simulated desktop, so that a test can run a layout apply from start to end. A window added by a
 * test goes into the desktop, the list behind the reconciler and the store. The controller reads
 * windows through the reconciler and displays from the simulated screens, and writes frames
 * through a counting wrapper. Runs are spawned on the main executor and driven until their answer
 * arrives, and teardown drains leftover work before it reports fatal reasons from the store.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/TaskHandle.h"
#include "layout/CountingFrameRestorer.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/ScriptedPersistence.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/sim/SimScreenListing.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowControlFixture.h"
#include "windows/WindowFrameRestorationService.h"
#include "windows/WindowSnapshotAnimator.h"

namespace quorvane::testing {

// The managed windows as the simulated desktop shows them now, read on every refresh. A hook may change
// the world when a given refresh (counted from 1) arrives, before the windows are read.
class SimWindowReconciler final : public WorkspaceWindowReconciling {
public:
    // The reader is called again on each refresh, so a refresh sees the desktop as it is then and
    // not as it was at construction.
    explicit SimWindowReconciler(std::function<std::vector<WindowDescriptor>()> read)
        : read_(std::move(read)) {}

    Task<std::vector<WindowDescriptor>> refreshWindows() override {
        ++refreshes;
        // The counter has already been raised, so a hook stored under 1 runs on the first refresh.
        // It runs before the read, and its changes are therefore part of what that refresh
        // returns.
        if (const auto hook = onRefresh.find(refreshes); hook != onRefresh.end()) hook->second();
        lastRead = read_();
        co_return lastRead;
    }

    int refreshes = 0;
    // The windows as the last refresh read them: what a window list kept between scans holds.
    std::vector<WindowDescriptor> lastRead;
    std::map<int, std::function<void()>> onRefresh;

private:
    std::function<std::vector<WindowDescriptor>()> read_;
};

// The layout controller over the simulated desktop: a store on the default projects ("school" active),
// the mutation controller over a scripted persistence, the real frame restoration service and window
// control, one 1440 × 900 screen whose top 25 points are a panel. Time is virtual.
class LayoutApplyFixture : public WindowControlFixture {
protected:
    LayoutApplyFixture() {
        // The restorer asks for this flag through a callback, so a test may change it at any time
        // after construction.
        reduceMotion = true;
        setVisibleFrame(Rect(0, 0, 1440, 875));
    }

    // The one screen's visible frame, in bottom-left space.
    void setVisibleFrame(Rect visible) {
        // The frame stays at 1440 by 900 and only the visible part varies. In bottom-left space a
        // visible height of 875 leaves out the 25 points at the top.
        screens.setScreens(
            {{.number = 1, .name = "Built-in", .frame = Rect(0, 0, 1440, 900), .visibleFrame = visible}});
    }

    void TearDown() override {
        // Draining comes first, so a fatal reason raised by work that was still pending is
        // reported too.
        drain();
        for (const std::string& reason : fatalReasons) ADD_FAILURE() << reason;
    }

    // A window of a new application, listed by the reconciler and assigned to `project`.
    AccessibilityElement addManagedWindow(SimWindow window, const std::string& application,
                                          const char* project = "school") {
        const AccessibilityElement element =
            addWindow(std::move(window), {.identifier = "com.example." + application, .name = application});
        // Windows are listed in the order in which they were added, and liveWindows() keeps that
        // order.
        listed.push_back(element);
        // An empty result means that the store accepted the assignment. The check is an EXPECT
        // because ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(store.assignWindow(describeWindow(element), ProjectID{project}, AssignmentOrigin::manual(),
                                     std::nullopt, {}),
                  std::nullopt);
        return element;
    }

    // Completes the fixture's basic description with what the simulated window allows. The window
    // must still exist, as it is looked up and dereferenced; liveWindows() checks this before it
    // calls.
    WindowDescriptor describeWindow(const AccessibilityElement& element) {
        WindowDescriptor descriptor = describe(element);
        const SimWindow window = *desktop.window(element);
        descriptor.hasPersistentBundleIdentifier = !descriptor.bundleIdentifier.starts_with("unknown.");
        descriptor.movable = WindowBooleanState::known(window.positionSettable);
        descriptor.resizable = WindowBooleanState::known(window.sizeSettable);
        descriptor.isFocused = false;
        return descriptor;
    }

    // A closed window stays in `listed` but is skipped here. The others are described anew on each
    // call, so moves and resizes show up.
    std::vector<WindowDescriptor> liveWindows() {
        std::vector<WindowDescriptor> windows;
        for (const AccessibilityElement& element : listed)
            if (desktop.window(element)) windows.push_back(describeWindow(element));
        return windows;
    }

    WindowIdentifier idOf(const AccessibilityElement& element) { return describeWindow(element).id; }
    // The window must be assigned in the store, as addManagedWindow does; without a record there
    // is nothing to dereference.
    WindowRecordID recordOf(const AccessibilityElement& element) { return *store.recordID(idOf(element)); }
    Rect frameOf(const AccessibilityElement& element) { return desktop.window(element)->frame; }

    // Changes the preset on a copy of the stored configuration, so the other settings of the
    // project survive the update. The project must have a layout.
    void setPreset(LayoutPreset preset, const char* project = "school") {
        ProjectLayoutConfiguration configuration = *layoutOf(project);
        configuration.preset = preset;
        ASSERT_EQ(store.updateProjectLayout(configuration), std::nullopt);
    }

    std::optional<ProjectLayoutConfiguration> layoutOf(const char* project) const {
        for (const auto& configuration : store.projectLayouts().get())
            if (configuration.projectID == ProjectID{project}) return configuration;
        return std::nullopt;
    }

    // Runs one apply to its end; the outer optional is empty when the run did not finish.
    std::optional<std::optional<ProjectLayoutResult>> apply(ProjectLayoutApplyRequest request) {
        // Two levels tell two cases apart: an empty outer optional means that the run did not
        // finish, an empty inner one that apply finished without a result.
        std::optional<std::optional<ProjectLayoutResult>> answer;
        spawn(main, keep(controller.apply(std::move(request)), answer));
        drive([&] { return answer.has_value(); });
        return answer;
    }

    // Catches an exception from the apply and records it as a test failure. `out` then stays
    // empty, so the caller sees a run without an answer.
    static Task<void> keep(Task<std::optional<ProjectLayoutResult>> task,
                           std::optional<std::optional<ProjectLayoutResult>>& out) {
        try {
            out = co_await std::move(task);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "apply threw: " << error.what();
        }
    }

    // Both conditions are needed: the main queue may be empty while work is still held by the
    // sleeper.
    void drain() {
        drive([&] { return main.pendingCount() == 0 && sleeper.workCount() == 0; });
    }

    static std::vector<ProjectLayoutWindowResult::Outcome::Kind> outcomes(const ProjectLayoutResult& result) {
        std::vector<ProjectLayoutWindowResult::Outcome::Kind> kinds;
        for (const auto& window : result.windows) kinds.push_back(window.outcome.kind);
        return kinds;
    }

    // The pointer refers into `result` and is valid only as long as that object lives. It is null
    // when the result has no entry for the window's record.
    const ProjectLayoutWindowResult* windowResult(const ProjectLayoutResult& result,
                                                  const AccessibilityElement& element) {
        const WindowRecordID record = recordOf(element);
        for (const auto& window : result.windows)
            if (window.recordID == record) return &window;
        return nullptr;
    }

    // Declared ahead of the store, whose callback appends to it, so it is built before the store
    // and destroyed after it.
    std::vector<std::string> fatalReasons;
    ProjectStore store{
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock, uuids, desktop.processes(),
                                  [this](const std::string& reason) { fatalReasons.push_back(reason); }}};
    std::shared_ptr<ScriptedPersistence> persistence = std::make_shared<ScriptedPersistence>();
    WorkspaceMutationController mutations{main, store, persistence};
    SimScreenListing screens;
    bool reduceMotion = false;
    WindowFrameRestorationService restorer{
        service,
        std::make_shared<WindowSnapshotAnimator>(nullptr, nullptr, nullptr, 1),
        [this] { return reduceMotion; },
        [] { return std::shared_ptr<GeometryWriteLease>(); },
        {&screens, &pool, &clock, &uuids}};
    // The controller is given this wrapper and not the restorer, so the frame calls it makes are
    // counted.
    CountingFrameRestorer frames{restorer};
    std::vector<AccessibilityElement> listed;
    SimWindowReconciler reconciler{[this] { return liveWindows(); }};
    LayoutSizeConstraints sizeConstraints;
    // Comes last because it is given the members above, which must be built before it and outlive
    // it. The displays are fetched by a callback, so a later setVisibleFrame reaches the
    // controller.
    ProjectLayoutController controller{store,
                                       mutations,
                                       reconciler,
                                       frames,
                                       [this] { return ProjectLayoutController::currentDisplays(screens); },
                                       WindowEligibilityPolicy{desktop.processes().ownPid()},
                                       sizeConstraints,
                                       {&main, &clock, &uuids}};
};

}  // namespace quorvane::testing
