#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "workspace/WorkspaceSimFixture.h"

namespace quorvane::testing {

// The recovery coordinator over the workspace rig on the simulated desktop, loading what `loader` answers
// and saving to the rig's real file; it records its state changes, the workspace file writes made by each
// change, and the recovery transactions begun and ended. Inside a transaction the visibility batches still
// write at once what must survive a crash (a pending minimise and the ownership mark of each window they
// minimise, the cleared mark of each window they restore); everything else waits for the transaction's end.
class RecoverySim : public WorkspaceSim {
protected:
    RecoverySim() {
        coordinator.hooks().onStateChanged = [this](const WorkspaceRecoveryState& state) {
            states.push_back(state.label());
            writesAtState.push_back(writes());
        };
        coordinator.hooks().onNewWorkspace = [this] { ++newWorkspaces; };
        depthChanges = rig.mutations.subscribe(rig.mutations.recoveryTransactionDepth(),
                                               [this](const std::int64_t& depth) {
                                                   if (depth == 1 && !transactionOpen) ++transactionsBegun;
                                                   if (depth == 0) {
                                                       ++transactionsEnded;
                                                       writesWhenTransactionEnded.push_back(writes());
                                                   }
                                                   transactionOpen = depth > 0;
                                               });
    }

    int writes() const { return rig.replacer.workspaceWrites; }

    bool savedFileExists() const { return std::filesystem::exists(temporary.path() / "workspace-v1.json"); }

public:
    LoadingPersistence loader;
    WorkspaceRecoveryCoordinator coordinator{{rig.store, loader, rig.mutations, *rig.discovery,
                                              WindowRecoveryMatcher{}, rig.visibility, rig.frames, rig.focus,
                                              *rig.controller, main}};
    std::vector<std::string> states;
    std::vector<int> writesAtState;
    int newWorkspaces = 0;
    int transactionsBegun = 0;
    int transactionsEnded = 0;
    // Workspace file writes made before each end of the transaction began its save.
    std::vector<int> writesWhenTransactionEnded;
    bool transactionOpen = false;
    Connection depthChanges;
};

}  // namespace quorvane::testing
