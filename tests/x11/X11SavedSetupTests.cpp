#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <map>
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
#include "platform/AccessibilityNames.h"
#include "platform/x11/SystemDisplays.h"
#include "support/TemporaryFolder.h"
#include "ui/models/ArrangementEditorRowModel.h"
#include "ui/models/DisplayArrangementControls.h"

// A saved display setup on the two-output rig, in real time: saved through the workspace controller, the
// project's two xterms moved away, restored back; with an output off the setup waits for its displays.
namespace quorvane::x11test {
namespace {

const ProjectID school{"school"};

class X11SavedSetup : public ::testing::Test {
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
        for (const DisplayProbe& probe : reading.displays) {
            if (!probe.evidence.uuid) continue;
            const bool known =
                std::ranges::any_of(state.knownIdentities, [&](const KnownDisplayIdentity& entry) {
                    return entry.evidence.uuid == probe.evidence.uuid;
                });
            if (!known)
                state.knownIdentities.push_back(
                    {DisplayIdentityID{platform_.uuids.makeRandom()}, probe.evidence});
        }
        EXPECT_EQ(rig_->store.setDisplayState(state), std::nullopt);
        return DisplayTopologySnapshot::build(reading, state.knownIdentities, {}, ++generation_);
    }

    void admit(const DisplayTopologySnapshot& settled) {
        rig_->controller->pauseForDisplayChange();
        rig_->controller->admitSettledDisplay(settled);
        run(rig_->controller->completeDisplayAdmission(settled));
    }

    static bool near(const Rect& a, const Rect& b) {
        return std::abs(a.minX() - b.minX()) <= 3 && std::abs(a.minY() - b.minY()) <= 3 &&
               std::abs(a.size.width - b.size.width) <= 3 && std::abs(a.size.height - b.size.height) <= 3;
    }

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

TEST_F(X11SavedSetup, RestoreBringsTheXtermsBackAndAMissingOutputDisablesIt) {
    const std::vector<std::int32_t> xterms = {desktop_.startXterm("Left", {"-geometry", "60x15+100+100"}),
                                              desktop_.startXterm("Right", {"-geometry", "60x15+1200+150"})};
    run(rig_->recover());
    for (ProjectLayoutConfiguration configuration : std::vector(rig_->store.projectLayouts().get()))
        if (configuration.projectID == school) {
            configuration.preset = LayoutPreset::freeform;
            ASSERT_EQ(rig_->store.updateProjectLayout(configuration), std::nullopt);
        }
    std::map<std::int32_t, WindowDescriptor> saved;
    for (const std::int32_t pid : xterms) {
        std::optional<WindowDescriptor> window;
        ASSERT_TRUE(desktop_.waitUntil([&] { return (window = windowOf(pid)).has_value(); }, 10s));
        ASSERT_EQ(rig_->store.assignWindow(*window, school, AssignmentOrigin::manual(), std::nullopt, {}),
                  std::nullopt);
        saved[pid] = *window;
    }
    const DisplayTopologySnapshot both = snapshot();
    ASSERT_TRUE(both.topologyKey);
    admit(both);
    ASSERT_TRUE(rig_->controller->isDisplayArrangementEditable());

    // Saved the way the settings section saves: the controller's save takes the operation gate itself.
    const auto id = await(rig_->controller->saveDisplayArrangement("Desk", std::nullopt, both));
    ASSERT_TRUE(id && id->hasValue())
        << (id && !id->hasValue() ? WorkspaceController::operationErrorText(id->error()) : "");
    const auto& arrangements = rig_->store.displayState().get().arrangements;
    ASSERT_EQ(arrangements.size(), 1u);
    EXPECT_TRUE(DisplayArrangementControls::currentArrangement(both, arrangements));

    for (const auto& [pid, window] : saved) {
        const Point away{window.frame->minX() + 150, window.frame->minY() + 120};
        ASSERT_EQ(desktop_.desktop().accessibility().setAttribute(window.accessibilityElement.rawValue,
                                                                  ax::attribute::position, away),
                  AXError::success);
    }
    ASSERT_TRUE(desktop_.waitUntil([&] {
        for (const auto& [pid, window] : saved) {
            const auto now = windowOf(pid);
            if (!now || near(*now->frame, *window.frame)) return false;
        }
        return true;
    }));

    const auto restored = await(rig_->controller->restoreDisplayArrangement(**id, both));
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, std::nullopt) << WorkspaceController::operationErrorText(**restored);
    EXPECT_TRUE(desktop_.waitUntil([&] {
        for (const auto& [pid, window] : saved) {
            const auto now = windowOf(pid);
            if (!now || !near(*now->frame, *window.frame)) return false;
        }
        return true;
    }));

    // One output off: the setup is for other displays; its row offers no restore.
    ASSERT_TRUE(desktop_.run("xrandr", {"--output", "DUMMY1", "--off"}));
    ASSERT_TRUE(desktop_.waitUntil([&] { return displays_->screens().size() == 1; }, 5s));
    desktop_.settle();
    const DisplayTopologySnapshot left = snapshot();
    admit(left);
    const bool matches = DisplayArrangementControls::currentArrangement(left, arrangements).has_value();
    EXPECT_FALSE(matches);
    EXPECT_EQ(ArrangementEditorRowModel::subtitle(matches), "Connect these displays to restore this setup");
    const auto refused = await(rig_->controller->restoreDisplayArrangement(**id, left));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, WorkspaceController::OperationResult(DisplayControlsError::noMatchingArrangement));
}

}  // namespace
}  // namespace quorvane::x11test
