/*
 * Starts an xterm on a test desktop, finds it through window discovery, asks the restoration
 * service to move it 200 points right, and checks both where it ended up and which path the move
 * took. The path is read from two recordings: the log lines kept by a capturing sink and one
 * canvas log per canvas the animator asks for. The two tests differ mainly in whether xcompmgr is
 * started, since capture access decides between the animated and the live move. Service calls are
 * coroutines spawned on the desktop's main executor, and the tests poll for their results with
 * waitUntil.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "model/VirtualProject.h"
#include "platform/Logger.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimUserDefaults.h"
#include "platform/x11/SystemDisplays.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/SavedWindowMatcher.h"
#include "windows/SnapshotTestSupport.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameReading.h"
#include "windows/WindowFrameRestorationService.h"
#include "windows/WindowSnapshotAnimator.h"

// A single-window move through the frame restoration service with the capturing animator: under xcompmgr
// the move is shown with captured images and handed over to the live window; without a compositing manager
// the animator refuses and the window moves live. The canvas is a stand-in that records what it is told.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;
using snapshot_test::CanvasLog;
using snapshot_test::FakeCanvas;

// Member order matters here: the services keep pointers or references to members declared above
// them, and destruction runs in reverse, so a borrowed object must stay above its borrower.
class X11SnapshotAnimation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        auto connected = SystemDisplays::connect(desktop_.main(), uuids_, desktop_.session().display());
        ASSERT_TRUE(connected);
        displays_ = std::move(connected).value();
        images_ = desktop_.desktop().makeWindowImages(*displays_);
        discovery_ = WindowDiscoveryController::create(
            WindowDiscoveryService{ax(), processes_, clock_, uuids_}, WindowRecoveryMatcher{}, &store_,
            {&desktop_.main(), &pool_, &ax(), &desktop_.desktop().applications(), &processes_, &clock_});
        defaults_.setBool("snapshotWindowAnimations", true);
        // The lambda below copies this raw pointer, so images_ has to outlive animator_.
        SystemWindowImages* images = images_.get();
        // Capture access is passed as a callable rather than a value, because it changes once a
        // compositing manager runs. The deadline goes in as seconds: 250 ms would become 0.25.
        animator_ = std::make_shared<WindowSnapshotAnimator>(
            &defaults_, [images] { return images->hasCaptureAccess(); }, [] { return false; },
            std::chrono::duration<double>(captureDeadline_).count());
        WindowSnapshotAnimator::Capturing capturing;
        capturing.mainExecutor = &desktop_.main();
        capturing.timers = &clock_;
        capturing.clock = &clock_;
        capturing.images = images;
        capturing.windowList = &desktop_.desktop().windowList();
        capturing.readFrames = [this](std::vector<WindowDescriptor> windows) {
            return readWindowFrames(pool_, ax(), std::move(windows));
        };
        capturing.sessions = {&desktop_.main(),
                              &clock_,
                              &clock_,
                              [this] {
                                  // The fixture keeps its own reference to each log, so a test can
                                  // still read it after the animator has dropped the canvas, and
                                  // the size of canvases_ is the number of canvases requested.
                                  canvases_.push_back(std::make_shared<CanvasLog>());
                                  return std::make_unique<FakeCanvas>(canvases_.back());
                              },
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};
        animator_->setCapturing(std::move(capturing));
        // The lease source returns an empty pointer, so these moves run without a geometry write
        // lease.
        restorer_ = std::make_unique<WindowFrameRestorationService>(
            service_, animator_, [] { return false; }, [] { return std::shared_ptr<GeometryWriteLease>(); },
            WindowFrameRestorationService::Environment{displays_.get(), &pool_, &clock_, &uuids_});
    }

    AccessibilityClient& ax() { return desktop_.desktop().accessibility(); }

    // A window that has just started may not be listed yet, or may have no frame, so discovery is
    // repeated for up to 50 rounds until one of the process's windows has both. If several qualify
    // in one round, the last one wins.
    WindowDescriptor windowOf(std::int32_t pid) {
        std::optional<WindowDescriptor> found;
        for (int round = 0; round < 50 && !found; ++round) {
            desktop_.settle();
            std::optional<std::vector<WindowDescriptor>> windows;
            spawn(desktop_.main(), keep(discovery_->refreshWindows(), windows));
            EXPECT_TRUE(desktop_.waitUntil([&] { return windows.has_value(); }, 30s));
            for (const WindowDescriptor& window : windows.value_or(std::vector<WindowDescriptor>{}))
                if (window.processIdentifier == pid && window.frame) found = window;
        }
        EXPECT_TRUE(found);
        return found.value_or(WindowDescriptor{});
    }

    // Turns a task's result into an optional that waitUntil can poll. The task is taken by value
    // so that it lives in the coroutine's own frame, while `out` is only a reference and must
    // outlive the coroutine.
    template <class T>
    static Task<void> keep(Task<T> task, std::optional<T>& out) {
        out = co_await std::move(task);
    }

    // Moves the window 200 points right through the service; true when the move reported success.
    bool moveRight(const WindowDescriptor& window) {
        // Needs a window with a frame, which windowOf looks for. A frame at x 100 gets a target x
        // of 300, with y and size unchanged.
        const Rect from = *window.frame;
        CodableFrame target{from.origin.x + 200, from.origin.y, from.size.width, from.size.height};
        std::optional<WindowControlResult> result;
        spawn(desktop_.main(), keep(restorer_->restoreWindowFrame(window, target), result));
        EXPECT_TRUE(desktop_.waitUntil([&] { return result.has_value(); }, 30s));
        return result && result->succeeded;
    }

    // Keeps the log's order, so front() is the earliest line. rfind with position 0 matches only
    // at the start of the message, making it a prefix test.
    std::vector<std::string> performanceLines() const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : log_->entries())
            if (entry.category == "performance" && entry.message.rfind("Snapshot", 0) == 0)
                lines.push_back(entry.message);
        return lines;
    }

    X11TestDesktop desktop_;
    // The program's own capture deadline: a capture must keep it on a busy machine too.
    const std::chrono::milliseconds captureDeadline_{
        static_cast<std::int64_t>(WindowSnapshotAnimator::programCaptureDeadline * 1000)};
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    SystemProcessInformation processes_;
    ThreadBackgroundPool pool_{2};
    std::shared_ptr<CaptureLogSink> log_ = std::make_shared<CaptureLogSink>();
    // Built from log_, so it must come after it; standing before the store and the services, it is
    // in place while they are constructed and destroyed.
    ScopedLogSink sink_{log_};
    SimUserDefaults defaults_;
    ProjectStore store_{VirtualProject::defaultProjects(), ProjectID{"school"},
                        ProjectStore::Environment{clock_, uuids_, processes_, [](const std::string&) {}}};
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> leases_ =
        AXEnhancedUserInterfaceLeaseCoordinator::create(desktop_.desktop().accessibility());
    WindowControlService service_{leases_,
                                  {&desktop_.desktop().accessibility(), &clock_, &sleeper_, &uuids_}};
    // These stay null until SetUp fills them in this order, since images_ is made from the
    // displays and restorer_ takes the animator.
    std::unique_ptr<SystemDisplays> displays_;
    std::unique_ptr<SystemWindowImages> images_;
    std::shared_ptr<WindowDiscoveryController> discovery_;
    std::shared_ptr<WindowSnapshotAnimator> animator_;
    std::unique_ptr<WindowFrameRestorationService> restorer_;
    std::vector<std::shared_ptr<CanvasLog>> canvases_;
};

TEST_F(X11SnapshotAnimation, WithoutACompositingManagerTheWindowMovesLive) {
    const std::int32_t xterm = desktop_.startXterm("Moved", {"-geometry", "60x20+100+100"});
    ASSERT_NE(xterm, 0);
    const WindowDescriptor window = windowOf(xterm);
    ASSERT_TRUE(moveRight(window));
    // Comparing the whole list means that a second snapshot line, or a different reason for the
    // fallback, fails the test too.
    EXPECT_EQ(performanceLines(),
              (std::vector<std::string>{"Snapshot animation fallback: screen recording access unavailable"}));
    EXPECT_TRUE(canvases_.empty());
    // The frame comes from a new discovery pass, not from the service's answer. With a starting x
    // of 102, anything from 299 to 305 passes.
    EXPECT_NEAR(windowOf(xterm).frame->origin.x, window.frame->origin.x + 200, 3);
}

TEST_F(X11SnapshotAnimation, UnderXcompmgrASingleWindowMoveIsAnimatedWithCapturedImages) {
    const std::int32_t xterm = desktop_.startXterm("Moved", {"-geometry", "60x20+100+100"});
    ASSERT_NE(xterm, 0);
    ASSERT_NE(desktop_.startProgram("xcompmgr", {}), 0);
    // Without this wait the move could begin before xcompmgr has taken effect and go down the live
    // path.
    ASSERT_TRUE(desktop_.waitUntil([&] { return images_->hasCaptureAccess(); }));
    const WindowDescriptor window = windowOf(xterm);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(moveRight(window));
    // The canvas is awaited separately, because a successful result from the service does not by
    // itself show that the canvas has closed.
    ASSERT_TRUE(desktop_.waitUntil([&] { return !canvases_.empty() && canvases_.front()->closed; }, 20s))
        << fmt::format("{} canvases; {}", canvases_.size(), fmt::join(performanceLines(), "; "));
    const auto ended = std::chrono::steady_clock::now() - started;
    const std::vector<std::string> lines = performanceLines();
    ASSERT_FALSE(lines.empty());
    // Only the beginning is compared, as the rest of the line varies with the time the preparation
    // took.
    EXPECT_EQ(lines.front().rfind("Snapshot preparation completed in ", 0), 0u) << lines.front();
    ASSERT_EQ(canvases_.size(), 1u);
    EXPECT_EQ(canvases_.front()->shows, 1);
    EXPECT_EQ(canvases_.front()->layers.size(), 1u);
    // The measured time runs from before the move request to the canvas being seen closed, so it
    // includes capture, animation and polling. A capture deadline of 250 ms would allow less than
    // 850 ms in all.
    EXPECT_LT(ended, 600ms + captureDeadline_) << "gone well within the safety deadline after the capture";
    EXPECT_NEAR(windowOf(xterm).frame->origin.x, window.frame->origin.x + 200, 3);
}

}  // namespace
}  // namespace quorvane::x11test
