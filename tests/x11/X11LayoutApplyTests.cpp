/*
 * Applies project layouts to real xterms and test clients, then compares the frames the controller
 * asked for with those observed afterwards. The fixture joins the parts by hand: discovery finds a
 * window, the store assigns it to the school project, and the controller plans tiles and writes
 * them through a counting wrapper around the real restorer. The store, the displays and the
 * learned size limits are shared by these parts, so windows must be discovered and assigned before
 * a layout is applied. Asynchronous calls run on the desktop's main executor while the test pumps
 * the desktop and waits for the answer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "layout/CountingFrameRestorer.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "model/VirtualProject.h"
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

// The layout controller against a real server and window manager, in real time: discovery refreshes the
// windows, the frame restoration service writes them, the screens come from RandR.
namespace quorvane::x11test {
namespace {

using Kind = ProjectLayoutWindowResult::Outcome::Kind;

class X11LayoutApplyTest : public ::testing::Test {
protected:
    // Builds from dependency to user: the restorer needs the connected displays, the counting
    // wrapper needs the restorer, and the controller needs discovery and the wrapper. Both tests
    // start from the split preset set at the end.
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        auto connected = SystemDisplays::connect(desktop_.main(), uuids_, desktop_.session().display());
        ASSERT_TRUE(connected);
        displays_ = std::move(connected).value();
        discovery_ = WindowDiscoveryController::create(
            WindowDiscoveryService{ax(), processes_, clock_, uuids_}, WindowRecoveryMatcher{}, &store_,
            {&desktop_.main(), &pool_, &ax(), &desktop_.desktop().applications(), &processes_, &clock_});
        // The two callbacks give fixed answers, true and an empty lease, so neither varies during
        // a test.
        restorer_ = std::make_unique<WindowFrameRestorationService>(
            service_, std::make_shared<WindowSnapshotAnimator>(nullptr, nullptr, nullptr, 1),
            [] { return true; }, [] { return std::shared_ptr<GeometryWriteLease>(); },
            WindowFrameRestorationService::Environment{displays_.get(), &pool_, &clock_, &uuids_});
        // The controller is given this wrapper instead of the restorer itself, so the begins and
        // ends a test reads are those of the controller's own calls.
        frames_ = std::make_unique<quorvane::testing::CountingFrameRestorer>(*restorer_);
        // The displays are passed as a callback and read when the controller calls it, so a work
        // area that changes after SetUp can still reach a later layout.
        controller_ = std::make_unique<ProjectLayoutController>(
            store_, mutations_, *discovery_, *frames_,
            [this] { return ProjectLayoutController::currentDisplays(*displays_); },
            WindowEligibilityPolicy{processes_.ownPid()}, sizeConstraints_,
            ProjectLayoutController::Environment{&desktop_.main(), &clock_, &uuids_});
        ProjectLayoutConfiguration split =
            ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"school"});
        split.preset = LayoutPreset::split;
        ASSERT_EQ(store_.updateProjectLayout(split), std::nullopt);
    }

    AccessibilityClient& ax() { return desktop_.desktop().accessibility(); }

    // Wraps the task in a coroutine that stores its result, then runs the desktop until the result
    // is there. After 60 seconds it records a failure without ending the test and returns an empty
    // optional, so callers check the answer before using it.
    template <class T>
    std::optional<T> await(Task<T> task) {
        std::optional<T> out;
        // Captures nothing: a coroutine's parameters are kept in its own frame, whereas captures
        // would stay in the lambda object.
        const auto keep = [](Task<T> inner, std::optional<T>& into) -> Task<void> {
            into = co_await std::move(inner);
        };
        spawn(desktop_.main(), keep(std::move(task), out));
        EXPECT_TRUE(desktop_.waitUntil([&] { return out.has_value(); }, std::chrono::seconds(60)));
        return out;
    }

    // The discovered window of the process, assigned to the active project.
    WindowDescriptor assign(std::int32_t pid) {
        std::optional<WindowDescriptor> found;
        // A new window may need several refreshes before it is listed with a frame, hence up to 50
        // rounds. The match is by process alone, so if a process had two framed windows, the later
        // one in the list would be taken.
        for (int round = 0; round < 50 && !found; ++round) {
            desktop_.settle();
            const auto windows =
                await(discovery_->refreshWindows()).value_or(std::vector<WindowDescriptor>{});
            for (const WindowDescriptor& window : windows)
                if (window.processIdentifier == pid && window.frame) found = window;
        }
        EXPECT_TRUE(found);
        // The ASSERT macros need a function returning void, so a missing window is recorded as a
        // failure above and an empty descriptor goes back to the caller.
        if (!found) return {};
        EXPECT_EQ(
            store_.assignWindow(*found, ProjectID{"school"}, AssignmentOrigin::manual(), std::nullopt, {}),
            std::nullopt);
        return *found;
    }

    // Layout results are keyed by record, not by window, so the window's ID is first translated
    // through the store. Gives null when the window has no record or the result has no entry for
    // it; the pointer is valid as long as the result is.
    const ProjectLayoutWindowResult* resultOf(const ProjectLayoutResult& result,
                                              const WindowDescriptor& window) {
        const auto record = store_.recordID(window.id);
        for (const auto& entry : result.windows)
            if (record && entry.recordID == *record) return &entry;
        return nullptr;
    }

    // Declared first and so destroyed last: the objects below are given its main executor and its
    // accessibility client.
    X11TestDesktop desktop_;
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    SystemProcessInformation processes_;
    ThreadBackgroundPool pool_{2};
    // Declared before the store, whose callback appends to it, so it exists for the store's whole
    // life.
    std::vector<std::string> fatalReasons_;
    ProjectStore store_{
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock_, uuids_, processes_,
                                  [this](const std::string& reason) { fatalReasons_.push_back(reason); }}};
    WorkspaceMutationController mutations_{desktop_.main(), store_, nullptr};
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> leases_ =
        AXEnhancedUserInterfaceLeaseCoordinator::create(desktop_.desktop().accessibility());
    WindowControlService service_{leases_,
                                  {&desktop_.desktop().accessibility(), &clock_, &sleeper_, &uuids_}};
    // Filled in SetUp, where a failed connection can be asserted. The order from here on makes
    // destruction take the controller first, then the wrapper, the restorer, discovery and the
    // displays.
    std::unique_ptr<SystemDisplays> displays_;
    std::shared_ptr<WindowDiscoveryController> discovery_;
    std::unique_ptr<WindowFrameRestorationService> restorer_;
    std::unique_ptr<quorvane::testing::CountingFrameRestorer> frames_;
    LayoutSizeConstraints sizeConstraints_;
    std::unique_ptr<ProjectLayoutController> controller_;
};

TEST_F(X11LayoutApplyTest, ASplitOfXtermsAndAClientThatRefusesResizes) {
    std::vector<WindowDescriptor> xterms;
    for (const char* title : {"Left", "Middle", "Right"})
        xterms.push_back(assign(desktop_.startXterm(title)));
    // The client is smaller than any tile: it stays at its tile's corner at its own size, so the window
    // manager never has to push it back onto the screen.
    const std::int32_t client = desktop_.startClient("Stiff");
    ASSERT_TRUE(desktop_.open(client, {"Stiff", Rect(200, 200, 200, 150)}).has_value());
    // Sent once the window is open and before any layout runs, so 200 by 150 is the size the
    // client holds on to.
    ASSERT_TRUE(desktop_.command(client, "refuse-resize\tStiff"));
    const WindowDescriptor stiff = assign(client);
    desktop_.settle();

    const WindowRecordID stiffRecord = *store_.recordID(stiff.id);
    bool stiffFailed = false;
    // The final result shows the client as applied, so the failure of the first attempt has to be
    // caught as it is published. The flag is combined with |= so that a later publication without
    // this record cannot clear it.
    const auto watch = mutations_.recoveryDiagnostics().subscribeToFailures(
        [&](const RecoveryDiagnostics::Failures& failures) {
            stiffFailed |= failures.contains(stiffRecord);
        });

    ProjectLayoutApplyRequest request;
    request.intent = LayoutApplicationIntent::projectSwitch;
    request.isCurrent = [] { return true; };
    const auto answer = await(controller_->apply(request));
    // The outer optional is empty when the wait timed out, the inner value when the controller
    // gave no result.
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;

    // The terminals keep whole character cells: up to one cell smaller than their tiles, and applied.
    for (const WindowDescriptor& xterm : xterms) {
        const auto* entry = resultOf(result, xterm);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->outcome.kind, Kind::applied);
        ASSERT_TRUE(entry->requestedFrame && entry->observedFrame);
        // For a tile 320 wide, an observed width above 296 and up to 323 passes: less than 24
        // pixels lost to cell rounding, 3 of tolerance.
        EXPECT_NEAR(entry->observedFrame->origin.x, entry->requestedFrame->origin.x, 3);
        EXPECT_LE(entry->observedFrame->size.width, entry->requestedFrame->size.width + 3);
        EXPECT_GT(entry->observedFrame->size.width, entry->requestedFrame->size.width - 24);
    }
    // The client that keeps its size fails, its refusal to grow is learned, and the run starts over with a
    // tile trimmed to the client's own size.
    EXPECT_TRUE(stiffFailed);
    // The learned limits are keyed by window ID, unlike the failures above, which are keyed by
    // record ID.
    EXPECT_TRUE(sizeConstraints_.evidence().contains(stiff.id));
    const auto* refused = resultOf(result, stiff);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->outcome.kind, Kind::applied);
    ASSERT_TRUE(refused->observedFrame);
    EXPECT_NEAR(refused->observedFrame->size.width, 200, 3);
    // The start-over planned the trimmed tile; the windows already sat where it put them.
    ASSERT_TRUE(refused->requestedFrame);
    EXPECT_NEAR(refused->requestedFrame->size.width, 200, 3);
    // One begin matched by one end: the start-over opened no second run of frame writes.
    EXPECT_EQ(frames_->begins, 1);
    EXPECT_EQ(frames_->ends, 1);
    EXPECT_EQ(controller_->results().get().size(), 1u);
    EXPECT_TRUE(fatalReasons_.empty());
}

// A dock whose struts wrap (two halves of 2^32 that sum to nothing) or cover the whole screen: the grid
// still puts every terminal on the screen at a usable size.
TEST_F(X11LayoutApplyTest, StrutsThatWrapOrCoverTheScreenLeaveTheGridOnScreen) {
    // Replaces the split preset from SetUp. The four terminals are assigned once and laid out
    // again in each case.
    ProjectLayoutConfiguration grid = ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"school"});
    grid.preset = LayoutPreset::grid;
    ASSERT_EQ(store_.updateProjectLayout(grid), std::nullopt);
    std::vector<WindowDescriptor> xterms;
    for (const char* title : {"One", "Two", "Three", "Four"})
        xterms.push_back(assign(desktop_.startXterm(title)));
    const Rect screen(0, 0, 1280, 800);
    const auto text = [](const Rect& r) {
        return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " +
               std::to_string(r.size.width) + "x" + std::to_string(r.size.height);
    };
    // The twelve numbers follow the order of _NET_WM_STRUT_PARTIAL: left, right, top and bottom
    // widths, then a start and end for each edge. The ranges end at 799 and 1279, the last row and
    // column of a 1280 by 800 screen, and 5000 is more than either dimension.
    const struct {
        const char* name;
        const char* strut;
    } cases[] = {
        {"wrapping", "strut=2147483648:2147483648:0:0:0:799:0:799:0:0:0:0"},
        {"covering", "strut=5000:5000:5000:5000:0:799:0:799:0:1279:0:1279"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t dock = desktop_.startClient("Dock");
        ASSERT_TRUE(desktop_.open(dock, {"Dock", Rect(0, 0, 200, 40), {"dock", c.strut}}).has_value());
        desktop_.settle();
        // The screens are read again once the window manager has published its work area.
        ASSERT_TRUE(desktop_.waitUntil([&] { return !displays_->screens().empty(); }, 20s));
        for (const PlatformScreen& each : displays_->screens()) {
            // Whatever the dock reserves, the visible area stays inside the screen and keeps a
            // quarter of each dimension: at least 320 by 200 on a 1280 by 800 screen.
            EXPECT_TRUE(each.frame.contains(each.visibleFrame)) << text(each.visibleFrame);
            EXPECT_GE(each.visibleFrame.size.width, each.frame.size.width / 4);
            EXPECT_GE(each.visibleFrame.size.height, each.frame.size.height / 4);
        }

        ProjectLayoutApplyRequest request;
        request.intent = LayoutApplicationIntent::projectSwitch;
        request.isCurrent = [] { return true; };
        const auto answer = await(controller_->apply(request));
        ASSERT_TRUE(answer && *answer);
        for (const WindowDescriptor& xterm : xterms) {
            const auto* entry = resultOf(**answer, xterm);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(entry->requestedFrame);
            // The planned frame is checked, so the terminals' rounding to character cells plays no
            // part. The bound asks more than the one on the visible area: two columns in 320
            // pixels would be 160 wide each and miss the 200.
            const Rect& frame = *entry->requestedFrame;
            EXPECT_TRUE(screen.contains(frame)) << text(frame);
            EXPECT_GE(frame.size.width, 200) << text(frame);
            EXPECT_GE(frame.size.height, 150) << text(frame);
        }
        // Each case has a dock of its own, and this one goes before the next opens, so their
        // struts do not add up.
        desktop_.quit(dock);
        desktop_.settle();
    }
}

}  // namespace
}  // namespace quorvane::x11test
