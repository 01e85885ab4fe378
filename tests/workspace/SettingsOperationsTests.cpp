/*
 * Checks the settings operations of the workspace controller: switching automatic assignment on
 * and off, and applying the rules to open windows. A hook collects the routing snapshots that the
 * controller sends out, and the saved file shows whether the flag reached the disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "workspace/WorkspaceSimFixture.h"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;

class SettingsOperations : public WorkspaceSim {
protected:
    void SetUp() override {
        // Installed before the tests call open, so a snapshot sent during start-up would be
        // recorded as well and would break the check that nothing was routed.
        rig.controller->hooks().onRoutingSnapshot = [this](std::vector<WindowDescriptor> windows,
                                                           WindowRoutingTrigger trigger,
                                                           std::optional<WindowIdentifier>) -> Task<void> {
            routed.push_back({trigger, windows.size()});
            co_return;
        };
    }

    // The automatic routing flag of the saved workspace file.
    bool savedRouting() const {
        std::ifstream file(temporary.path() / "workspace-v1.json");
        // Parsing throws on a missing file and at throws on a missing key, so neither can pass for
        // a flag that is off.
        return nlohmann::json::parse(file).at("automaticRoutingEnabled").get<bool>();
    }

    std::vector<std::pair<WindowRoutingTrigger, std::size_t>> routed;
};

TEST_F(SettingsOperations, AutomaticAssignmentSavesItsFlagAndRoutesOnlyWhenTurnedOn) {
    open();
    addAssigned("Terminal", std::nullopt);
    addAssigned("Notes", std::nullopt);

    EXPECT_EQ(run(controller().setAutomaticAssignmentEnabled(false)), std::nullopt);
    EXPECT_FALSE(store().automaticRoutingEnabled().get());
    EXPECT_FALSE(savedRouting());
    EXPECT_TRUE(routed.empty());

    EXPECT_EQ(run(controller().setAutomaticAssignmentEnabled(true)), std::nullopt);
    EXPECT_TRUE(store().automaticRoutingEnabled().get());
    EXPECT_TRUE(savedRouting());
    // Both unassigned windows arrive in one snapshot, hence one entry with the count 2.
    EXPECT_THAT(routed, ElementsAre(std::pair(WindowRoutingTrigger::discovery, std::size_t{2})));

    routed.clear();
    EXPECT_EQ(run(controller().applyRulesToOpenWindows()), std::nullopt);
    EXPECT_THAT(routed,
                ElementsAre(std::pair(WindowRoutingTrigger::applyRulesToExistingWindows, std::size_t{2})));
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

TEST_F(SettingsOperations, ACallBeforeStartUpRecoveryAcceptsRequestsWaitsAndThenRuns) {
    // The outer optional tells whether the call has finished, the inner one holds its answer.
    std::optional<WorkspaceController::OperationResult> waited;
    spawn(main, keep(controller().setAutomaticAssignmentEnabled(true), waited));
    // The condition holds from the start, so this does not wait for the call, which is expected to
    // be still pending.
    drive([] { return true; });
    EXPECT_FALSE(waited.has_value());
    EXPECT_FALSE(store().automaticRoutingEnabled().get());

    // Opening the workspace releases the waiting call, whose effect shows in the store only from
    // here on.
    open();
    drive([&] { return waited.has_value(); });
    EXPECT_EQ(*waited, std::nullopt);
    EXPECT_TRUE(store().automaticRoutingEnabled().get());
}

}  // namespace
}  // namespace quorvane::testing
