#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "async/ManualBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "model/VirtualProject.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"

namespace quorvane {

// A discovery controller over the simulated desktop with a project store ("school" active). Scans wait on
// a manual pool, so a test can act while one is in flight.
class DiscoveryControllerFixture : public ::testing::Test {
protected:
    DiscoveryControllerFixture() { clock.setWallNow(WallTime{800'000'000}); }

    std::shared_ptr<WindowDiscoveryController> makeController(ProjectStore* projectStore) {
        return WindowDiscoveryController::create(
            WindowDiscoveryService{desktop.accessibility(), desktop.processes(), clock, uuids},
            WindowRecoveryMatcher{}, projectStore,
            {&main, &pool, &desktop.accessibility(), &desktop.applications(), &desktop.processes(), &clock});
    }

    RunningApplicationInfo info(std::int32_t pid) {
        return *runningApplicationInfo(*desktop.application(pid), desktop.processes().ownPid());
    }

    // Runs main-thread jobs and queued scans until nothing is left.
    void settle() {
        do {
            main.runUntilIdle();
        } while (pool.runOne());
    }

    // Runs the next queued scan on a thread of its own until `hang` holds it; `finish` lets it end.
    class HeldScan {
    public:
        HeldScan(ManualBackgroundPool& pool, SimHang hang)
            : hang_(std::move(hang)), thread_([&pool] { pool.runOne(); }) {
            hang_.waitUntilHeld();
        }
        ~HeldScan() { finish(); }
        void finish() {
            hang_.release();
            if (thread_.joinable()) thread_.join();
        }

    private:
        SimHang hang_;
        std::thread thread_;
    };

    static WindowIdentifier idOf(std::int32_t pid, const AccessibilityElement& window) {
        return {pid, window.hash()};
    }

    std::vector<WindowIdentifier> managedIDs() const {
        std::vector<WindowIdentifier> ids;
        for (const WindowDescriptor& window : controller->managedWindows().get()) ids.push_back(window.id);
        return ids;
    }

    void TearDown() override {
        settle();
        EXPECT_TRUE(fatalReasons.empty()) << fatalReasons.front();
    }

    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    ManualBackgroundPool pool;
    std::vector<std::string> fatalReasons;
    std::unique_ptr<ProjectStore> store = std::make_unique<ProjectStore>(
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock, uuids, desktop.processes(),
                                  [this](const std::string& reason) { fatalReasons.push_back(reason); }});
    std::shared_ptr<WindowDiscoveryController> controller = makeController(store.get());
};

}  // namespace quorvane

namespace quorvane {

inline void PrintTo(const WindowIdentifier& id, std::ostream* out) {
    *out << id.processIdentifier << '/' << id.accessibilityElementHash;
}

// Awaits `task` and keeps its value in `out`; spawn it on the main executor and settle.
template <class T>
Task<void> collect(Task<T> task, std::optional<T>& out) {
    out = co_await std::move(task);
}

}  // namespace quorvane
