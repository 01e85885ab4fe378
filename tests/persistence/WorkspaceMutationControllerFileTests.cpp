#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StoreTestFixture.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/sim/SimProcessInformation.h"
#include "store/ProjectStore.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using ::testing::ElementsAre;
using State = WorkspaceSaveStatus::State;

// The controller over the real workspace file store, in virtual time.
class WorkspaceMutationControllerFileTest : public StoreTest {
protected:
    WorkspaceMutationControllerFileTest() {
        EXPECT_EQ(load(), WorkspaceLoadResult{});
        WindowDescriptor descriptor;
        descriptor.id = {10, 1};
        descriptor.processIdentifier = 10;
        descriptor.bundleIdentifier = "com.example.editor";
        descriptor.hasPersistentBundleIdentifier = true;
        descriptor.applicationName = "Editor";
        descriptor.title = "Notes";
        descriptor.role = "AXWindow";
        descriptor.subrole = "AXStandardWindow";
        descriptor.frame = Rect{100, 100, 800, 600};
        descriptor.visibility = WindowVisibility::visibleCandidate;
        editor = descriptor;
        EXPECT_EQ(projectStore.assignWindow(editor, ProjectID{"school"}, AssignmentOrigin::manual(),
                                            std::nullopt, {}),
                  std::nullopt);
        record = projectStore.recordID(editor.id).value_or(WindowRecordID{});
        stateConnection =
            controller->subscribe(controller->saveState(), [this](State state) { states.push_back(state); });
    }
    ~WorkspaceMutationControllerFileTest() override {
        for (const std::string& reason : fatalReasons) ADD_FAILURE() << reason;
    }

    std::size_t moveEditorTo(double x) {
        WindowDescriptor moved = editor;
        moved.frame = Rect{x, 100, 800, 600};
        return runTask(executor, controller->updateObservedWindows({moved}));
    }
    std::optional<CodableFrame> savedFrameOnDisk() {
        const WorkspaceLoadResult loaded = load();
        if (!loaded.workspace) return std::nullopt;
        for (const PersistedWindowRecord& each : loaded.workspace->windows)
            if (each.id == record) return each.savedFrame;
        return std::nullopt;
    }
    int fileWrites() const { return files.writesOf("workspace-v1.json"); }

    SimProcessInformation processes{1};
    std::vector<std::string> fatalReasons;
    ProjectStore projectStore{
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock, uuids, processes,
                                  [this](const std::string& reason) { fatalReasons.push_back(reason); }}};
    std::unique_ptr<WorkspaceMutationController> controller =
        std::make_unique<WorkspaceMutationController>(executor, projectStore, store);
    WindowDescriptor editor;
    WindowRecordID record;
    std::vector<State> states;
    Connection stateConnection;
};

TEST_F(WorkspaceMutationControllerFileTest, FrameChangesAreCoalescedIntoOneWriteAfterTheQuietTime) {
    executor.runUntilIdle();
    states.clear();
    const int writesBefore = fileWrites();
    EXPECT_EQ(moveEditorTo(200), 1u);
    advance(0.2);
    EXPECT_EQ(moveEditorTo(300), 1u);
    advance(0.2);
    EXPECT_EQ(moveEditorTo(400), 1u);
    advance(0.29);
    EXPECT_EQ(fileWrites(), writesBefore);
    EXPECT_EQ(controller->saveState().get(), State::pending);

    advance(0.02);
    EXPECT_EQ(fileWrites(), writesBefore + 1);
    EXPECT_EQ(savedFrameOnDisk(), (CodableFrame{400, 100, 800, 600}));
    EXPECT_EQ(controller->saveState().get(), State::saved);
    EXPECT_EQ(states.front(), State::pending);
    advance(1);
    EXPECT_EQ(fileWrites(), writesBefore + 1);
}

TEST_F(WorkspaceMutationControllerFileTest, FlushWritesTheWaitingFrameSaveAtOnce) {
    const int writesBefore = fileWrites();
    moveEditorTo(250);
    runTask(executor, controller->flush());
    EXPECT_EQ(fileWrites(), writesBefore + 1);
    EXPECT_EQ(savedFrameOnDisk(), (CodableFrame{250, 100, 800, 600}));
    advance(1);
    EXPECT_EQ(fileWrites(), writesBefore + 1);
}

TEST_F(WorkspaceMutationControllerFileTest, ASemanticSaveReplacesTheWaitingFrameSave) {
    const int writesBefore = fileWrites();
    moveEditorTo(250);
    const Timestamp savedAt = projectStore.now();
    EXPECT_EQ(runTask(executor, controller->setActiveProject(ProjectID{"personal"})), std::nullopt);
    EXPECT_EQ(fileWrites(), writesBefore + 1);
    EXPECT_EQ(savedFrameOnDisk(), (CodableFrame{250, 100, 800, 600}));
    advance(1);
    EXPECT_EQ(fileWrites(), writesBefore + 1);
    EXPECT_EQ(controller->saveState().get(), State::saved);
    EXPECT_EQ(controller->lastSuccessfulSaveDate().get(), savedAt);
}

}  // namespace
}  // namespace quorvane
