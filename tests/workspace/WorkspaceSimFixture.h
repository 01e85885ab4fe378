#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/TaskHandle.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "platform/sim/SimScreenListing.h"
#include "support/TemporaryFolder.h"
#include "windows/WindowControlFixture.h"
#include "workspace/WorkspaceRig.h"

namespace quorvane::testing {

// The workspace controller over the simulated desktop in virtual time, with the real file store in a
// temporary folder.
class WorkspaceSim : public WindowControlFixture {
protected:
    WorkspaceSim() {
        screens.setScreens({PlatformScreen{.number = std::nullopt,
                                           .name = "Main",
                                           .frame = Rect(0, 0, 1920, 1080),
                                           .visibleFrame = Rect(0, 0, 1920, 1080),
                                           .maximumRefreshRate = 60}});
    }

    void TearDown() override {
        drive([] { return true; });
        rig.controller->setLayoutController(nullptr);
        for (const std::string& reason : rig.fatalReasons) ADD_FAILURE() << reason;
    }

    WorkspaceController& controller() { return *rig.controller; }
    ProjectStore& store() { return rig.store; }

    // Spawns `task` on the main executor and drives virtual time until it ends.
    template <class T>
    T run(Task<T> task) {
        std::optional<T> out;
        spawn(main, keep(std::move(task), out));
        drive([&] { return out.has_value(); });
        return std::move(*out);
    }
    void run(Task<void> task) {
        bool done = false;
        spawn(main, finish(std::move(task), done));
        drive([&] { return done; });
    }
    // Spawns `task` without waiting; `done` becomes true when it ends.
    TaskHandle<void> start(Task<void> task, bool& done) { return spawn(main, finish(std::move(task), done)); }

    // Start-up recovery over what the test prepared; the controller accepts requests afterwards.
    void open() {
        run(rig.recover());
        EXPECT_EQ(rig.recovery.state().get(), WorkspaceRecoveryState::ready());
    }

    // A layout controller planning on the simulated screen (numbered, as layouts need), as the composition
    // root wires it.
    void useLayoutController() {
        screens.setScreens({PlatformScreen{.number = 1,
                                           .name = "Main",
                                           .frame = Rect(0, 0, 1920, 1080),
                                           .visibleFrame = Rect(0, 0, 1920, 1080),
                                           .maximumRefreshRate = 60}});
        controller().setLayoutController(std::make_shared<ProjectLayoutController>(
            store(), rig.mutations, *rig.discovery, rig.frames,
            [this] { return ProjectLayoutController::currentDisplays(screens); },
            WindowEligibilityPolicy{desktop.processes().ownPid()}, sizeConstraints,
            ProjectLayoutController::Environment{&main, &clock, &uuids}));
    }

    std::vector<WindowDescriptor> refresh() { return run(rig.discovery->refreshWindows()); }

    // The managed descriptor of a simulated window, after a rescan.
    WindowDescriptor managed(const AccessibilityElement& element) {
        for (const WindowDescriptor& window : refresh())
            if (window.accessibilityElement.rawValue == element) return window;
        ADD_FAILURE() << "window is not managed: " << desktop.window(element)->title.value_or("?");
        return {};
    }

    // A window of a new application, assigned to `project` unless none.
    AccessibilityElement addAssigned(const std::string& application, std::optional<ProjectID> project,
                                     SimWindow window = {}) {
        SimApplication properties;
        properties.name = application;
        properties.identifier = "org.example." + application;
        const AccessibilityElement element = addWindow(std::move(window), std::move(properties));
        if (project) {
            const WindowDescriptor descriptor = managed(element);
            const auto error =
                store().assignWindow(descriptor, *project, AssignmentOrigin::manual(), std::nullopt, {});
            EXPECT_FALSE(error.has_value());
        }
        return element;
    }

    bool minimized(const AccessibilityElement& element) const { return desktop.window(element)->minimized; }

    // A window of `project` that the system minimised when it switched away from the project again.
    AccessibilityElement hiddenBySystem(const std::string& application, const ProjectID& project) {
        const ProjectID active = store().activeProjectID().get();
        const auto element = addAssigned(application, project);
        run(controller().switchProject(project, std::nullopt, std::make_shared<GeometryWriteLease>()));
        run(controller().switchProject(active, std::nullopt, std::make_shared<GeometryWriteLease>()));
        EXPECT_TRUE(minimized(element));
        EXPECT_TRUE(store().ownsMinimizedState(managed(element).id));
        return element;
    }

    // Runs `action` on the main thread right after the first minimised-state write to the window.
    void whenMinimizedStateWritten(const AccessibilityElement& element, std::function<void()> action) {
        desktop.onCall({.kind = SimCallKind::setAttribute,
                        .name = std::string(ax::attribute::minimized),
                        .element = element},
                       [this, action = std::move(action)]() mutable { main.post(std::move(action)); });
    }

    std::vector<ProjectID> switchTargets() const {
        std::vector<ProjectID> targets;
        for (const ProjectSwitchResult& result : rig.controller->state().results.get())
            targets.push_back(result.targetProjectID);
        return targets;
    }

    template <class T>
    static Task<void> keep(Task<T> task, std::optional<T>& out) {
        out = co_await std::move(task);
    }
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }

    SimScreenListing screens;
    LayoutSizeConstraints sizeConstraints;
    TemporaryFolder temporary;
    WorkspaceRig rig{{main, clock, clock, pool, sleeper, uuids, desktop.accessibility(),
                      desktop.applications(), desktop.processes(), screens},
                     temporary.path(),
                     desktop.processes().ownPid()};
};

}  // namespace quorvane::testing
