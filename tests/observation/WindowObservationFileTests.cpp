/*
 * Drives a simulated window through discovery, observation and saving, then reads the workspace
 * file back to see what reached the disk. Discovery finds the window, the project store assigns
 * it, and an explicit persist sets the starting point. Later moves reach the file only through the
 * observation controller and the mutation controller. Both share one manual executor and clock, so
 * nothing happens until the test advances time or drains the executor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "observation/WindowObservationController.h"
#include "persistence/StoreTestFixture.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/sim/SimDesktop.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

// The whole path of a moved window, from the desktop's notifications to the workspace file on a real
// temporary folder, in virtual time.
class WindowObservationFileTest : public StoreTest {
protected:
    WindowObservationFileTest() {
        // A fresh folder must load as the empty result, so no earlier workspace can influence the
        // saved frame or the records.
        EXPECT_EQ(load(), WorkspaceLoadResult{});
        const auto app =
            desktop.addApplication({.pid = 101, .identifier = "org.example.editor", .name = "Editor"})
                .addWindow({.title = "Notes", .frame = {100, 100, 800, 600}});
        window = app.window(0);
    }
    ~WindowObservationFileTest() override {
        // Observation stops first, and the drain then lets queued work finish while the desktop,
        // store and controllers still exist. Members are destroyed only after this body ends.
        observation->stopObserving();
        executor.runUntilIdle();
        for (const std::string& reason : fatalReasons) ADD_FAILURE() << reason;
    }

    std::optional<CodableFrame> savedFrameOnDisk() {
        const WorkspaceLoadResult loaded = load();
        // No workspace and a workspace without windows both give nullopt, which also keeps front()
        // off an empty list.
        if (!loaded.workspace || loaded.workspace->windows.empty()) return std::nullopt;
        return loaded.workspace->windows.front().savedFrame;
    }

    SimDesktop desktop{executor, clock};
    std::vector<std::string> fatalReasons;
    // Declared after the desktop and the reason list it refers to, and before the controllers that
    // take its address. Members are built in this order and destroyed in reverse, so the
    // controllers go first.
    ProjectStore projectStore{
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock, uuids, desktop.processes(),
                                  [this](const std::string& reason) { fatalReasons.push_back(reason); }}};
    WorkspaceMutationController mutations{executor, projectStore, store};
    std::shared_ptr<WindowDiscoveryController> discovery = WindowDiscoveryController::create(
        WindowDiscoveryService{desktop.accessibility(), desktop.processes(), clock, uuids},
        WindowRecoveryMatcher{}, &projectStore,
        {&executor, &pool, &desktop.accessibility(), &desktop.applications(), &desktop.processes(), &clock});
    std::shared_ptr<WindowObservationController> observation =
        WindowObservationController::create(&projectStore, &mutations,
                                            {&desktop.accessibility(), &desktop.applications(),
                                             &desktop.processes(), &executor, &pool, &clock, &clock, &uuids});
    AccessibilityElement window;
};

TEST_F(WindowObservationFileTest, ABurstOfMovesEndsInOneFrameWriteOfTheLastFrame) {
    observation->startObserving(discovery);
    executor.runUntilIdle();
    // Stops the test when discovery found nothing, because front() below needs one managed window.
    ASSERT_EQ(discovery->managedWindows().get().size(), 1u);
    ASSERT_EQ(projectStore.assignWindow(discovery->managedWindows().get().front(), ProjectID{"school"},
                                        AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    ASSERT_EQ(runTask(executor, mutations.persist()), std::nullopt);
    // Taken after the explicit persist, so that only writes caused by the moves count against it.
    const int writesBefore = files.writesOf("workspace-v1.json");

    for (int step = 1; step <= 5; ++step) {
        // The x values run 140, 180, 220, 260, 300. Each move follows the previous one after 0.1
        // s, less than the 0.3 s of quiet that a capture waits for.
        desktop.moveWindow(window, {100.0 + 40 * step, 120});
        advance(0.1);
    }
    EXPECT_EQ(files.writesOf("workspace-v1.json"), writesBefore);
    // 0.3 s of quiet before the capture, then 0.3 s before the coalesced frame-only write.
    advance(0.3);
    advance(0.3);
    // The extra second gives a surplus write time to show up, so the count below proves exactly
    // one write.
    advance(1);
    EXPECT_EQ(files.writesOf("workspace-v1.json"), writesBefore + 1);
    EXPECT_EQ(savedFrameOnDisk(), (CodableFrame{300, 120, 800, 600}));
}

}  // namespace
}  // namespace quorvane
