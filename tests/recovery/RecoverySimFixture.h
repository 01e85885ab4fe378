#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/OneShot.h"
#include "persistence/WorkspacePersisting.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "workspace/WorkspaceSimFixture.h"

namespace quorvane::testing {

// A file store whose load answers `result`, held while `holdLoad` is set until `releaseLoad`. Saves go to
// the rig's real file store through the mutation controller, not here.
class LoadingPersistence final : public WorkspacePersisting {
public:
    WorkspaceLoadResult result;
    bool holdLoad = false;
    int loads = 0;

    void releaseLoad() { held_.resume(true); }

    Task<WorkspaceLoadResult> load() override {
        ++loads;
        if (holdLoad) co_await held_;
        co_return result;
    }
    Task<std::optional<WorkspacePersistenceError>> save(PersistedWorkspace) override {
        co_return std::nullopt;
    }
    Task<void> scheduleFrameOnlySave(PersistedWorkspace) override { co_return; }
    Task<std::optional<WorkspacePersistenceError>> flushPendingFrameSave() override {
        co_return std::nullopt;
    }

private:
    OneShot<bool> held_;
};

// The recovery coordinator over the workspace rig on the simulated desktop, recording its state changes.
class RecoverySim : public WorkspaceSim {
protected:
    RecoverySim() {
        coordinator.hooks().onStateChanged = [this](const WorkspaceRecoveryState& state) {
            states.push_back(state.label());
        };
        coordinator.hooks().onNewWorkspace = [this] { ++newWorkspaces; };
    }

    bool savedFileExists() const { return std::filesystem::exists(temporary.path() / "workspace-v1.json"); }

public:
    LoadingPersistence loader;
    WorkspaceRecoveryCoordinator coordinator{{rig.store, loader, rig.mutations, *rig.discovery,
                                              WindowRecoveryMatcher{}, rig.visibility, rig.frames, rig.focus,
                                              *rig.controller, main}};
    std::vector<std::string> states;
    int newWorkspaces = 0;
};

}  // namespace quorvane::testing
