/*
 * Starts terminals on the right-hand of two monitors, switches that monitor off and on again, and
 * checks where the windows stand each time. The fixture wires the parts by hand around one main
 * loop: displays feed a topology reader, discovery lists windows, and the recovery controller
 * works through the restoration service. The order matters: windows are assigned to a project, the
 * capture topology is set, placements are captured, and only then do outputs change and recovery
 * run. The parts share the store, which holds the assignments, the captures and the catalog of
 * display identities by which a returning monitor is recognised.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11Edids.h"
#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "display/DisplayPlatformAdapters.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "model/VirtualProject.h"
#include "persistence/ScriptedPersistence.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/x11/SystemDisplays.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/SavedWindowMatcher.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameRestorationService.h"
#include "windows/WindowSnapshotAnimator.h"

// Display recovery on the two-output rig, in real time: DUMMY0 and DUMMY1 carry EDIDs so that both have an
// identity, the window manager moves windows off an output that goes away, and recovery brings them back.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;
using Kind = ProjectLayoutWindowResult::Outcome::Kind;

// Members are destroyed in reverse order of declaration, and later ones hold references or raw
// pointers to earlier ones, so a new member belongs after whatever it refers to. The smart
// pointers filled in SetUp stay empty until then, because they depend on a connection that can
// fail.
class X11DisplayRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        auto connected = SystemDisplays::connect(desktop_.main(), uuids_, desktop_.session().display());
        ASSERT_TRUE(connected);
        displays_ = std::move(connected).value();
        // The same object is passed twice because it lists both the screens and the online
        // displays.
        reader_ = std::make_unique<SystemDisplayTopologyReader>(*displays_, *displays_);
        edidClient_ = desktop_.startClient("EdidSetter");
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY0\t" + hexOf(sampleEdid("SN-0", 0))));
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY1\t" + hexOf(sampleEdid("SN-1", 1))));
        // Another client sets the EDIDs, so the displays learn of them only as the main loop runs.
        // A display still without a uuid would be left out of the catalog that snapshot() builds.
        ASSERT_TRUE(desktop_.waitUntil([&] {
            const auto online = displays_->onlineDisplays();
            return online && online->size() == 2 && online->at(0).uuid && online->at(1).uuid;
        }));

        discovery_ = WindowDiscoveryController::create(
            WindowDiscoveryService{ax(), processes_, clock_, uuids_}, WindowRecoveryMatcher{}, &store_,
            {&desktop_.main(), &pool_, &ax(), &desktop_.desktop().applications(), &processes_, &clock_});
        // The two callbacks give the same answer throughout the test: the first says yes, the
        // second hands out a null lease.
        restorer_ = std::make_unique<WindowFrameRestorationService>(
            service_, std::make_shared<WindowSnapshotAnimator>(nullptr, nullptr, nullptr, 1),
            [] { return true; }, [] { return std::shared_ptr<GeometryWriteLease>(); },
            WindowFrameRestorationService::Environment{displays_.get(), &pool_, &clock_, &uuids_});
        layouts_ = std::make_unique<ProjectLayoutController>(
            store_, mutations_, *discovery_, *restorer_,
            [this] { return ProjectLayoutController::currentDisplays(*displays_); },
            WindowEligibilityPolicy{processes_.ownPid()}, sizeConstraints_,
            ProjectLayoutController::Environment{&desktop_.main(), &clock_, &uuids_});
        recovery_ = std::make_unique<DisplayRecoveryController>(
            store_, mutations_, *discovery_, *restorer_, restorer_.get(),
            DisplayRecoveryPlanner{WindowEligibilityPolicy{processes_.ownPid()}}, sizeConstraints_,
            layouts_.get(), DisplayRecoveryController::Environment{&clock_, &uuids_});
        // Freeform is set outright so that the test does not depend on the default preset: it
        // expects windows back where they stood, not in arranged slots.
        ProjectLayoutConfiguration freeform =
            ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"school"});
        freeform.preset = LayoutPreset::freeform;
        ASSERT_EQ(store_.updateProjectLayout(freeform), std::nullopt);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the client may not
        // have been started; zero stands for that.
        if (edidClient_) desktop_.quit(edidClient_);
        EXPECT_TRUE(fatalReasons_.empty());
    }

    AccessibilityClient& ax() { return desktop_.desktop().accessibility(); }

    // Runs a coroutine from plain test code: it is spawned on the main loop, and waitUntil turns
    // that loop until the result is in. If 60 seconds pass first, a failure is recorded and the
    // result is nullopt.
    template <class T>
    std::optional<T> await(Task<T> task) {
        std::optional<T> out;
        // The lambda captures nothing, because captures live in the closure and not in the
        // coroutine frame. The task is a by-value parameter, so the frame owns it while it is
        // awaited.
        const auto keep = [](Task<T> inner, std::optional<T>& into) -> Task<void> {
            into = co_await std::move(inner);
        };
        spawn(desktop_.main(), keep(std::move(task), out));
        EXPECT_TRUE(desktop_.waitUntil([&] { return out.has_value(); }, 60s));
        return out;
    }

    // Settles first, so that discovery reads frames the window manager has finished changing. A
    // refresh that times out gives an empty list, with the failure already recorded by await.
    std::vector<WindowDescriptor> refresh() {
        desktop_.settle();
        return await(discovery_->refreshWindows()).value_or(std::vector<WindowDescriptor>{});
    }

    // Each call does a full refresh, so polling it notices a window that has just appeared. A
    // window without a frame counts as absent, and the search goes on.
    std::optional<WindowDescriptor> windowOf(std::int32_t pid) {
        for (const WindowDescriptor& window : refresh())
            if (window.processIdentifier == pid && window.frame) return window;
        return std::nullopt;
    }

    // The displays as the inventory would publish them, every identity known to the store's catalog.
    DisplayTopologySnapshot snapshot() {
        const DisplayTopologyReading reading = reader_->readTopology();
        DisplayWorkspaceState state = store_.displayState().get();
        for (const DisplayProbe& probe : reading.displays) {
            if (!probe.evidence.uuid) continue;
            // Matching is by uuid, so a monitor switched off and on again keeps the ID it was
            // first given. A new random ID would change the topology key, and the comparison after
            // the replug would fail.
            const bool known =
                std::ranges::any_of(state.knownIdentities, [&](const KnownDisplayIdentity& entry) {
                    return entry.evidence.uuid == probe.evidence.uuid;
                });
            if (!known)
                state.knownIdentities.push_back({DisplayIdentityID{uuids_.makeRandom()}, probe.evidence});
        }
        EXPECT_EQ(store_.setDisplayState(state), std::nullopt);
        // Incremented before use, so the first snapshot has generation 1 and each later one a
        // higher number.
        return DisplayTopologySnapshot::build(reading, state.knownIdentities, {}, ++generation_);
    }

    // An output change as the coordinator brackets it.
    DisplayTopologySnapshot changeOutputs(const std::vector<std::string>& arguments, std::size_t screens) {
        // The pause covers the change and the settling after it, so the moves the window manager
        // makes by itself fall inside it.
        store_.pauseGeometry();
        EXPECT_TRUE(desktop_.run("xrandr", arguments));
        // When xrandr returns, displays_ may not have read the new layout yet; a snapshot taken
        // before the screen count changes would describe the old one.
        EXPECT_TRUE(desktop_.waitUntil([&] { return displays_->screens().size() == screens; }, 5s));
        desktop_.settle();
        store_.resumeGeometry();
        return snapshot();
    }

    std::optional<ProjectLayoutResult> recover(const DisplayTopologySnapshot& topology) {
        DisplayRecoveryApplyRequest request;
        request.topology = topology;
        request.topologyChanged = true;
        request.isCurrent = [] { return true; };
        // await wraps a result that is itself optional; value_or folds the two, so a timeout and
        // an apply without a result both come back as nullopt.
        return await(recovery_->apply(request)).value_or(std::nullopt);
    }

    X11TestDesktop desktop_{{.outputs = "1024x768,1280x800"}};
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    SystemProcessInformation processes_;
    ThreadBackgroundPool pool_{2};
    std::vector<std::string> fatalReasons_;
    ProjectStore store_{
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock_, uuids_, processes_,
                                  [this](const std::string& reason) { fatalReasons_.push_back(reason); }}};
    std::shared_ptr<testing::ScriptedPersistence> persistence_ =
        std::make_shared<testing::ScriptedPersistence>();
    WorkspaceMutationController mutations_{desktop_.main(), store_, persistence_};
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> leases_ =
        AXEnhancedUserInterfaceLeaseCoordinator::create(desktop_.desktop().accessibility());
    WindowControlService service_{leases_,
                                  {&desktop_.desktop().accessibility(), &clock_, &sleeper_, &uuids_}};
    std::unique_ptr<SystemDisplays> displays_;
    std::unique_ptr<SystemDisplayTopologyReader> reader_;
    std::shared_ptr<WindowDiscoveryController> discovery_;
    std::unique_ptr<WindowFrameRestorationService> restorer_;
    LayoutSizeConstraints sizeConstraints_;
    std::unique_ptr<ProjectLayoutController> layouts_;
    std::unique_ptr<DisplayRecoveryController> recovery_;
    std::int32_t edidClient_ = 0;
    std::uint64_t generation_ = 0;
};

TEST_F(X11DisplayRecoveryTest, UnplugMovesTheXtermsOntoTheOutputLeftAndReplugReturnsThem) {
    std::vector<std::int32_t> xterms;
    // The x offsets are all 1100 or more, past the 1024 pixels of the left output, so the windows
    // start on the output that is switched off later.
    for (const char* geometry : {"60x15+1100+100", "60x15+1500+150", "60x15+1300+420"})
        xterms.push_back(desktop_.startXterm("Recovered", {"-geometry", geometry}));
    for (const std::int32_t pid : xterms) {
        std::optional<WindowDescriptor> window;
        ASSERT_TRUE(desktop_.waitUntil([&] { return (window = windowOf(pid)).has_value(); }, 10s));
        ASSERT_EQ(
            store_.assignWindow(*window, ProjectID{"school"}, AssignmentOrigin::manual(), std::nullopt, {}),
            std::nullopt);
    }
    const DisplayTopologySnapshot both = snapshot();
    ASSERT_TRUE(both.topologyKey);
    ASSERT_EQ(both.topologyKey->identities.size(), 2u);
    // This comes before the captures below, so that they are taken with the two-monitor topology
    // in force.
    store_.setDisplayCaptureTopology(both);
    std::map<std::int32_t, Rect> captured;
    for (const WindowDescriptor& window : refresh()) {
        if (std::ranges::find(xterms, window.processIdentifier) == xterms.end()) continue;
        // Both lookups can be dereferenced because the filter above leaves only the xterms, which
        // the first loop assigned.
        store_.captureWorkingPlacement(window, *store_.record(*store_.recordID(window.id)));
        captured[window.processIdentifier] = *window.frame;
        EXPECT_GE(window.frame->minX(), 1024) << rectText(*window.frame);
    }
    ASSERT_EQ(captured.size(), 3u);

    const DisplayTopologySnapshot left = changeOutputs({"--output", "DUMMY1", "--off"}, 1);
    ASSERT_TRUE(left.topologyKey);
    const Rect visibleLeft = *left.signature.drawableDisplays().front().visibleFrame;
    const auto unplugged = recover(left);
    ASSERT_TRUE(unplugged);
    EXPECT_EQ(unplugged->displayFailure, std::nullopt);
    for (const WindowDescriptor& window : refresh()) {
        if (!captured.contains(window.processIdentifier)) continue;
        ASSERT_TRUE(window.frame);
        EXPECT_TRUE(visibleLeft.contains(*window.frame)) << rectText(*window.frame);
    }
    for (const auto& entry : unplugged->windows) EXPECT_EQ(entry.outcome.kind, Kind::applied);

    // Mode and side are given outright so that the output comes back to its old area, from x 1024
    // on, where the captured frames lie.
    const DisplayTopologySnapshot back =
        changeOutputs({"--output", "DUMMY1", "--mode", "1280x800", "--right-of", "DUMMY0"}, 2);
    ASSERT_EQ(back.topologyKey, both.topologyKey);
    const auto replugged = recover(back);
    ASSERT_TRUE(replugged);
    EXPECT_EQ(replugged->displayFailure, std::nullopt);
    for (const WindowDescriptor& window : refresh()) {
        const auto before = captured.find(window.processIdentifier);
        if (before == captured.end()) continue;
        // Position and size may each be off by up to three pixels: a window captured at x 1100
        // passes anywhere from 1097 to 1103.
        EXPECT_NEAR(window.frame->minX(), before->second.minX(), 3) << rectText(*window.frame);
        EXPECT_NEAR(window.frame->minY(), before->second.minY(), 3) << rectText(*window.frame);
        EXPECT_NEAR(window.frame->size.width, before->second.size.width, 3);
        EXPECT_NEAR(window.frame->size.height, before->second.size.height, 3);
    }
    EXPECT_TRUE(store_.displayState().get().recoveryStates.empty());
}

}  // namespace
}  // namespace quorvane::x11test
