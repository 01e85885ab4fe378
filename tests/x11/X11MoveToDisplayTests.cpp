#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11Edids.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "async/TaskHandle.h"
#include "display/DisplayPlatformAdapters.h"
#include "display/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "platform/x11/SystemDisplays.h"
#include "support/TemporaryFolder.h"

// Sending an xterm to the other output of the two-output rig through the workspace controller, in real
// time: the intent is saved, then display recovery moves the window there.
namespace quorvane::x11test {
namespace {

const ProjectID school{"school"};

class X11MoveToDisplay : public ::testing::Test {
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
        ASSERT_TRUE(desktop_.waitUntil([&] {
            const auto online = displays_->onlineDisplays();
            return online && online->size() == 2 && online->at(0).uuid && online->at(1).uuid;
        }));
        testing::WorkspaceRigPlatform platform = platform_.on(desktop_);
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
        if (edidClient_) desktop_.quit(edidClient_);
        if (rig_)
            for (const std::string& reason : rig_->fatalReasons) ADD_FAILURE() << reason;
    }

    template <class T>
    std::optional<T> await(Task<T> task) {
        std::optional<T> out;
        const auto keep = [](Task<T> inner, std::optional<T>& into) -> Task<void> {
            into = co_await std::move(inner);
        };
        spawn(desktop_.main(), keep(std::move(task), out));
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
        for (const DisplayProbe& probe : reading.displays)
            if (probe.evidence.uuid)
                state.knownIdentities.push_back(
                    {DisplayIdentityID{platform_.uuids.makeRandom()}, probe.evidence});
        EXPECT_EQ(rig_->store.setDisplayState(state), std::nullopt);
        return DisplayTopologySnapshot::build(reading, state.knownIdentities, {}, 1);
    }

    X11TestDesktop desktop_{{.outputs = "1024x768,1280x800"}};
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    std::unique_ptr<SystemDisplays> displays_;
    std::unique_ptr<SystemDisplayTopologyReader> reader_;
    LayoutSizeConstraints sizeConstraints_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
    std::int32_t edidClient_ = 0;
};

TEST_F(X11MoveToDisplay, AnXtermIsSentToTheOtherOutputAfterItsIntentIsSaved) {
    const std::int32_t pid = desktop_.startXterm("Traveller", {"-geometry", "60x15+100+100"});
    ASSERT_NE(pid, 0);
    run(rig_->recover());
    std::optional<WindowDescriptor> window;
    ASSERT_TRUE(desktop_.waitUntil([&] { return (window = windowOf(pid)).has_value(); }, 10s));
    ASSERT_EQ(rig_->store.assignWindow(*window, school, AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    for (ProjectLayoutConfiguration configuration : std::vector(rig_->store.projectLayouts().get()))
        if (configuration.projectID == school) {
            configuration.preset = LayoutPreset::freeform;
            ASSERT_EQ(rig_->store.updateProjectLayout(configuration), std::nullopt);
        }
    const DisplayTopologySnapshot both = snapshot();
    ASSERT_TRUE(both.topologyKey);
    ASSERT_EQ(both.topologyKey->identities.size(), 2u);
    rig_->controller->admitSettledDisplay(both);
    run(rig_->controller->completeDisplayAdmission(both));
    std::optional<std::uint32_t> right;
    std::optional<DisplayIdentityID> rightIdentity;
    for (const TopologyDisplay& display : both.signature.drawableDisplays())
        if (display.frame && display.frame->minX() >= 1024) {
            right = display.probe.runtimeID;
            rightIdentity = display.identity.identityID();
        }
    ASSERT_TRUE(right);
    ASSERT_TRUE(rightIdentity);

    const auto error = await(rig_->controller->moveWindowToDisplay(*window, *right, both));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, std::nullopt);
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            const auto moved = windowOf(pid);
            return moved && moved->frame->minX() >= 1024;
        },
        10s));
    const auto& working = rig_->store.displayState().get().workingPlacements;
    ASSERT_FALSE(working.empty());
    EXPECT_EQ(working.front().checkpoint.placement.intendedDisplayID, *rightIdentity);
}

}  // namespace
}  // namespace quorvane::x11test
