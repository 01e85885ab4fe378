/*
 * Gives tests a desktop with two outputs whose displays can be told apart, and a workspace
 * controller whose discovery, store and display recovery run against it. Setup goes in a fixed
 * order: the displays are connected, each output gets its EDID, and the rig is built once both
 * displays report a UUID. Tests then drive coroutines to their end through await and run, which
 * turn the desktop's main loop while they wait. The snapshot method joins a fresh topology reading
 * with the store's catalog of known identities, so an output keeps its identity from one snapshot
 * to the next.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11Edids.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "async/TaskHandle.h"
#include "display/DisplayPlatformAdapters.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "platform/x11/SystemDisplays.h"
#include "support/TemporaryFolder.h"
#include "x11/X11TestProjects.h"

namespace quorvane::x11test {

// The two-output rig with an identity (EDID) on each output, and the workspace controller over it with
// display recovery, in real time.
class X11TwoDisplayWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        auto connected =
            SystemDisplays::connect(desktop_.main(), platform_.uuids, desktop_.session().display());
        ASSERT_TRUE(connected);
        displays_ = std::move(connected).value();
        reader_ = std::make_unique<SystemDisplayTopologyReader>(*displays_, *displays_);
        edidClient_ = desktop_.startClient("EdidSetter");
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY0\t" + hexOf(sampleEdid("SN-0", 0))));
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY1\t" + hexOf(sampleEdid("SN-1", 1))));
        // Setting an EDID shows up in the display list only later, so the rig waits for exactly
        // two displays that both carry a UUID; snapshot() adds no catalog entry for a display
        // without one.
        ASSERT_TRUE(desktop_.waitUntil([&] {
            const auto online = displays_->onlineDisplays();
            return online && online->size() == 2 && online->at(0).uuid && online->at(1).uuid;
        }));
        testing::WorkspaceRigPlatform platform = platform_.on(desktop_);
        // The members are given by position: all but the last come from the shared platform, and
        // the last is *displays_, so the rig sees the same display source as reader_.
        rig_ = std::make_unique<testing::WorkspaceRig>(
            testing::WorkspaceRigPlatform{platform.main, platform.clock, platform.timers, platform.pool,
                                          platform.sleeper, platform.uuids, platform.accessibility,
                                          platform.applications, platform.processes, *displays_},
            temporary_.path(), static_cast<std::int32_t>(::getpid()));
        rig_->controller->setDisplayRecoveryController(std::make_shared<DisplayRecoveryController>(
            rig_->store, rig_->mutations, *rig_->discovery, rig_->frames, &rig_->frames,
            DisplayRecoveryPlanner{WindowEligibilityPolicy{static_cast<std::int32_t>(::getpid())}},
            sizeConstraints_, nullptr,
            DisplayRecoveryController::Environment{&platform_.clock, &platform_.uuids}));
    }
    void TearDown() override {
        // Zero means setup ended before the client was started; rig_ is likewise null after an
        // early failure.
        if (edidClient_) desktop_.quit(edidClient_);
        if (rig_)
            for (const std::string& reason : rig_->fatalReasons) ADD_FAILURE() << reason;
    }

    template <class T>
    std::optional<T> await(Task<T> task) {
        std::optional<T> out;
        // The task is taken by value so that it lives in the coroutine's own frame, since spawn
        // returns before it has finished.
        const auto keep = [](Task<T> inner, std::optional<T>& into) -> Task<void> {
            into = co_await std::move(inner);
        };
        spawn(desktop_.main(), keep(std::move(task), out));
        // A timeout fails the test without ending it, and the caller gets an empty optional.
        EXPECT_TRUE(desktop_.waitUntil([&] { return out.has_value(); }, 60s));
        return out;
    }
    void run(Task<void> task) {
        bool done = false;
        const auto finish = [](Task<void> inner, bool& into) -> Task<void> {
            co_await std::move(inner);
            into = true;
        };
        spawn(desktop_.main(), finish(std::move(task), done));
        EXPECT_TRUE(desktop_.waitUntil([&] { return done; }, 60s));
    }

    // Returns the first window of the process that has a frame; empty when discovery finds none or
    // fails.
    std::optional<WindowDescriptor> windowOf(std::int32_t pid) {
        desktop_.settle();
        for (const WindowDescriptor& window :
             await(rig_->discovery->refreshWindows()).value_or(std::vector<WindowDescriptor>{}))
            if (window.processIdentifier == pid && window.frame) return window;
        return std::nullopt;
    }

    // The displays as the inventory would publish them, every identity known to the store's catalog.
    DisplayTopologySnapshot snapshot() {
        const DisplayTopologyReading reading = reader_->readTopology();
        DisplayWorkspaceState state = rig_->store.displayState().get();
        for (const DisplayProbe& probe : reading.displays) {
            if (!probe.evidence.uuid) continue;
            // Searches the growing copy, so two probes with the same UUID add one entry, and a
            // UUID catalogued by an earlier call keeps its identity ID.
            const bool known =
                std::ranges::any_of(state.knownIdentities, [&](const KnownDisplayIdentity& entry) {
                    return entry.evidence.uuid == probe.evidence.uuid;
                });
            if (!known)
                state.knownIdentities.push_back(
                    {DisplayIdentityID{platform_.uuids.makeRandom()}, probe.evidence});
        }
        EXPECT_EQ(rig_->store.setDisplayState(state), std::nullopt);
        // The generation is raised before use: the first snapshot carries 1, the next 2.
        return DisplayTopologySnapshot::build(reading, state.knownIdentities, {}, ++generation_);
    }

    // Members are destroyed in reverse order, so the rig goes before the constraints, displays,
    // platform and desktop it was built on; keep rig_ declared after them.
    X11TestDesktop desktop_{{.outputs = "1024x768,1280x800"}};
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    std::unique_ptr<SystemDisplays> displays_;
    std::unique_ptr<SystemDisplayTopologyReader> reader_;
    LayoutSizeConstraints sizeConstraints_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
    std::int32_t edidClient_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace quorvane::x11test
