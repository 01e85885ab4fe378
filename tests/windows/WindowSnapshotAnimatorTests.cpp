/*
 * Checks how a window move is prepared as a snapshot animation: when a transition comes back,
 * which reason is logged when none does, and how capture areas and stacking are worked out. The
 * fixture wires the animator to a manual executor, a virtual clock and simulated window images, so
 * time passes only when a test advances it. A test arranges that state and calls `prepare`, which
 * spawns `prepareTransition`, drains the executor and leaves the outcome in `done` and `answer`.
 * With a scripted delay, the clock must be advanced before reading them.
 */
#include "windows/WindowSnapshotAnimator.h"

#include <gtest/gtest.h>

#include <chrono>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/Logger.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimUserDefaults.h"
#include "platform/sim/SimWindowImages.h"
#include "support/VirtualTimeSteps.h"
#include "windows/SnapshotTestSupport.h"
#include "windows/WindowFrameReading.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using snapshot_test::CanvasLog;
using snapshot_test::FakeCanvas;
using snapshot_test::request;

const Rect kDisplay(0, 0, 1000, 800);
const Rect kFrame(100, 100, 200, 100);
const Rect kTarget(500, 300, 200, 100);

class WindowSnapshotAnimatorTest : public ::testing::Test {
protected:
    // Also called by table tests to start each case afresh.
    void SetUp() override {
        defaults.setBool("snapshotWindowAnimations", true);
        images.hasAccess = true;
        // Empty scripts drop the delays and failures that an earlier case left behind.
        images.enumeration = images.backgrounds = images.windows = {};
        images.exclusions.clear();
        reduceMotion = false;
        liveFrame = kFrame;
        canvases.clear();
        images.content.windows = {{77, 1001, 0, true, kFrame}};
        images.content.displays = {kDisplay};
        // The lambdas read the fixture when called, so a case can still switch access or reduced
        // motion after the animator exists.
        animator = std::make_shared<WindowSnapshotAnimator>(
            &defaults, [this] { return images.hasCaptureAccess(); }, [this] { return reduceMotion; }, 1.0);
        WindowSnapshotAnimator::Capturing capturing;
        capturing.mainExecutor = &main;
        capturing.timers = &clock;
        capturing.clock = &clock;
        capturing.images = &images;
        // Supplies the frames compared after the capture. A case that changes `liveFrame` makes
        // the window appear to have moved meanwhile.
        capturing.readFrames = [this](std::vector<WindowDescriptor> windows) -> Task<WindowFrameTable> {
            WindowFrameTable frames;
            for (const WindowDescriptor& window : windows) frames[window.id] = liveFrame;
            co_return frames;
        };
        capturing.sessions = {&main,
                              &clock,
                              &clock,
                              [this] {
                                  // The fixture shares the log with the canvas, so a test can
                                  // still read it after the canvas is destroyed.
                                  canvases.push_back(std::make_shared<CanvasLog>());
                                  return std::make_unique<FakeCanvas>(canvases.back());
                              },
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};
        animator->setCapturing(std::move(capturing));
    }
    // Lets outstanding delays run out while the fixture still exists, since suspended coroutines
    // may point at its members.
    void TearDown() override { advance(25h); }

    void advance(std::chrono::milliseconds span) {
        virtual_time::advanceInMillisecondSteps(main, clock, span);
    }
    // `25h` picks this overload because hours match it exactly. It moves the clock in one jump
    // instead of 90,000,000 millisecond steps. Draining first lets tasks set their timers before
    // the jump; draining afterwards runs what came due.
    void advance(std::chrono::hours span) {
        main.runUntilIdle();
        clock.advance(span);
        main.runUntilIdle();
    }

    // Starts a preparation; its answer lands in `answer` once `done`.
    void prepare(std::vector<WindowFrameRequest> requests,
                 std::shared_ptr<GeometryWriteLease> lease = nullptr) {
        done = false;
        answer.reset();
        // Captures nothing and takes its state as arguments: a coroutine keeps its parameters in
        // its own frame, whereas captures would die with this closure when `prepare` returns.
        auto run = [](WindowSnapshotAnimatorTest* test, std::vector<WindowFrameRequest> r,
                      std::shared_ptr<GeometryWriteLease> l) -> Task<void> {
            Task<std::shared_ptr<WindowSnapshotTransition>> preparing =
                test->animator->prepareTransition(std::move(r), l);
            test->answer = co_await std::move(preparing);
            test->done = true;
        };
        spawn(main, run(this, std::move(requests), std::move(lease)));
        // Drains without moving the clock. Captures with no delay finish here; with a delay of 100
        // ms, `done` stays false until the test advances that far.
        main.runUntilIdle();
    }

    std::string lastLine() const {
        const auto entries = log->entries();
        return entries.empty() ? "" : entries.back().message;
    }

    // Members are destroyed in reverse order, so the executor, clock, defaults and images outlive
    // the animator and answer that use them. `images` also needs `clock` built first, and `sink`
    // needs `log`.
    ManualExecutor main;
    VirtualClock clock;
    SimUserDefaults defaults;
    SimWindowImages images{clock};
    bool reduceMotion = false;
    Rect liveFrame = kFrame;
    std::shared_ptr<WindowSnapshotAnimator> animator;
    std::vector<std::shared_ptr<CanvasLog>> canvases;
    std::shared_ptr<CaptureLogSink> log = std::make_shared<CaptureLogSink>();
    ScopedLogSink sink{log};
    bool done = false;
    std::shared_ptr<WindowSnapshotTransition> answer;
};

TEST_F(WindowSnapshotAnimatorTest, ASingleWindowMoveIsCapturedIntoOneSessionPerRegion) {
    prepare({request(1, kFrame, kTarget)});
    ASSERT_TRUE(done);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sessions.size(), 1u);
    EXPECT_EQ(lastLine(), "Snapshot preparation completed in 0.0 ms");
    ASSERT_EQ(canvases.size(), 1u);
    // The area spans both frames, x from 100 to 700 and y from 100 to 400. Layers are relative to
    // it, so the window at (100, 100) starts at (0, 0).
    EXPECT_EQ(canvases[0]->area, Rect(100, 100, 600, 300));
    EXPECT_EQ(canvases[0]->layers, (std::vector<Rect>{Rect(0, 0, 200, 100)}));
    EXPECT_EQ(images.exclusions, (std::vector<std::vector<std::uint32_t>>{{77}}))
        << "the background leaves it out";

    // A move across two displays gives one region on each.
    images.content.displays = {kDisplay, Rect(1000, 0, 1000, 800)};
    prepare({request(1, kFrame, Rect(1100, 100, 200, 100))});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sessions.size(), 2u);
}

TEST_F(WindowSnapshotAnimatorTest, EveryRefusalIsLoggedWithItsReason) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<WindowFrameRequest> requests;
        const char* reason;
    };
    const auto invalidLease = [] {
        auto lease = std::make_shared<GeometryWriteLease>();
        lease->invalidate();
        return lease;
    };
    WindowFrameRequest staleRequest = request(1, kFrame, kTarget);
    staleRequest.lease = invalidLease();
    // Some cases sit just past a limit. A width of 200.5 against 200 already counts as a resize,
    // and a target from x 900 to 1100 is refused for crossing the display's edge at 1000, although
    // part of it would be visible.
    const Case cases[] = {
        {"setting off",
         [this] { defaults.setBool("snapshotWindowAnimations", false); },
         {request(1, kFrame, kTarget)},
         "disabled"},
        {"reduced motion", [this] { reduceMotion = true; }, {request(1, kFrame, kTarget)}, "reduced motion"},
        {"no request", [] {}, {}, "invalidated request"},
        {"one window in place", [] {}, {request(1, kFrame, kFrame)}, "frames already match"},
        {"two windows in place",
         [] {},
         {request(1, kFrame, kFrame), request(2, kTarget, kTarget)},
         "frames already match"},
        {"two windows, one moving",
         [] {},
         {request(1, kFrame, kTarget), request(2, kTarget, kTarget)},
         "coordinated movement requires live window animation"},
        {"no known frame",
         [] {},
         {request(1, std::nullopt, kTarget)},
         "resize requires live window animation"},
        {"half a point wider",
         [] {},
         {request(1, kFrame, Rect(500, 300, 200.5, 100))},
         "resize requires live window animation"},
        {"no compositing",
         [this] { images.hasAccess = false; },
         {request(1, kFrame, kTarget)},
         "screen recording access unavailable"},
        {"the list fails",
         [this] { images.enumeration.fails = true; },
         {request(1, kFrame, kTarget)},
         "capture failed"},
        {"four points off",
         [this] {
             images.content.windows = {{77, 1001, 0, true, Rect(104, 100, 200, 100)}};
         },
         {request(1, kFrame, kTarget)},
         "ambiguous window identity"},
        {"two windows within three points",
         [this] {
             // One point off still matches, so windows 77 and 78 both fit the request and neither
             // can be chosen.
             images.content.windows.push_back({78, 1001, 0, true, Rect(101, 101, 200, 100)});
         },
         {request(1, kFrame, kTarget)},
         "ambiguous window identity"},
        {"a target beyond every display",
         [] {},
         {request(1, kFrame, Rect(900, 300, 200, 100))},
         "no visible capture regions"},
        {"a texture budget overrun",
         [this] {
             // The display holds the whole move, which spans 0 to 6000 both ways, so the regions
             // are fine and only the size is refused. The listed window has to sit at the
             // request's frame, or its identity would be in doubt instead.
             images.content.displays = {Rect(0, 0, 8000, 8000)};
             images.content.windows = {{77, 1001, 0, true, Rect(0, 0, 5000, 5000)}};
         },
         {request(1, Rect(0, 0, 5000, 5000), Rect(1000, 1000, 5000, 5000))},
         "texture budget exceeded"},
        {"a window image fails",
         [this] { images.windows.fails = true; },
         {request(1, kFrame, kTarget)},
         "capture failed"},
        {"the window moved meanwhile",
         [this] { liveFrame = Rect(104, 100, 200, 100); },
         {request(1, kFrame, kTarget)},
         "frames changed during capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before `arrange`, whose changes it would otherwise wipe out.
        SetUp();
        c.arrange();
        prepare(c.requests);
        ASSERT_TRUE(done);
        EXPECT_FALSE(answer);
        EXPECT_EQ(lastLine(), std::string("Snapshot animation fallback: ") + c.reason);
    }
    SetUp();
    prepare({request(1, kFrame, kTarget)}, invalidLease());
    EXPECT_EQ(lastLine(), "Snapshot animation fallback: invalidated request");
    // A window exactly three points off in every measure still matches.
    images.content.windows = {{77, 1001, 0, true, Rect(103, 103, 203, 103)}};
    prepare({request(1, kFrame, kTarget)});
    EXPECT_TRUE(answer);
}

TEST_F(WindowSnapshotAnimatorTest, ALeaseInvalidatedDuringTheCaptureEndsIt) {
    struct Case {
        const char* name;
        SimWindowImages::Script* slow;
        const char* reason;
    };
    const Case cases[] = {
        {"while listing", &images.enumeration, "invalidated during enumeration"},
        {"while capturing", &images.windows, "capture expired or invalidated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `SetUp` is not rerun here, so both delays are cleared by hand; otherwise the first
        // case's slow listing would also delay the second.
        images.enumeration.delay = {};
        images.windows.delay = {};
        c.slow->delay = 100ms;
        WindowFrameRequest moving = request(1, kFrame, kTarget);
        // `prepare` gets a copy of the request, but both copies share this lease, so invalidating
        // it below reaches the running preparation.
        moving.lease = std::make_shared<GeometryWriteLease>();
        prepare({moving});
        advance(50ms);
        moving.lease->invalidate();
        advance(100ms);
        ASSERT_TRUE(done);
        EXPECT_FALSE(answer);
        EXPECT_EQ(lastLine(), std::string("Snapshot animation fallback: ") + c.reason);
    }
}

TEST_F(WindowSnapshotAnimatorTest, ACaptureOverrunningTheDeadlineBlocksCapturesUntilItEnds) {
    // The capture takes 1500 ms against a limit of one second, so the preparation gives up at 1000
    // ms while the capture runs on for another 500.
    images.backgrounds.delay = 1500ms;
    prepare({request(1, kFrame, kTarget)});
    advance(999ms);
    EXPECT_FALSE(done);
    advance(1ms);
    ASSERT_TRUE(done);
    EXPECT_FALSE(answer);
    EXPECT_EQ(lastLine(), "Snapshot animation fallback: capture timed out");
    EXPECT_TRUE(animator->isStalled());

    // New captures would now be instant, so the next refusal comes from the one still running.
    images.backgrounds.delay = {};
    prepare({request(1, kFrame, kTarget)});
    EXPECT_EQ(lastLine(), "Snapshot animation fallback: screen capture unresponsive");
    advance(500ms);
    EXPECT_FALSE(animator->isStalled()) << "the overrunning capture ended; its late result was dropped";
    EXPECT_EQ(canvases.size(), 0u) << "a capture past its second is not used";
    prepare({request(1, kFrame, kTarget)});
    EXPECT_TRUE(answer);
}

TEST_F(WindowSnapshotAnimatorTest, AWallClockStepNeitherExpiresFreshImagesNorKeepsStaleOnes) {
    images.windows.delay = 300ms;
    prepare({request(1, kFrame, kTarget)});
    // The wall clock jumps an hour while the 300 ms capture is under way. An age taken from wall
    // time would make the fresh image look an hour old.
    clock.setWallNow(WallTime{clock.wallNow().secondsSinceReferenceDate + 3600});
    advance(300ms);
    ASSERT_TRUE(done);
    EXPECT_TRUE(answer) << "a wall-clock step is no age";
}

TEST(WindowSnapshotAnimatorGeometryTest, RegionsAndStackingOrder) {
    const std::vector<WindowFrameRequest> move{
        request(1, Rect(100.5, 100, 200, 100), Rect(1100, 100, 200, 100))};
    // The left edge at 100.5 is rounded outward to 100 and the target ends at 1300, hence a width
    // of 1200.
    EXPECT_EQ(WindowSnapshotAnimator::captureArea(move), Rect(100, 100, 1200, 100));
    EXPECT_EQ(WindowSnapshotAnimator::captureRegions(move, {kDisplay, Rect(1000, 0, 1000, 800)}),
              (std::vector<Rect>{Rect(100, 100, 900, 100), Rect(1000, 100, 300, 100)}));
    EXPECT_TRUE(WindowSnapshotAnimator::captureRegions(move, {kDisplay}).empty())
        << "the target fits no display";
    const std::vector<WindowFrameRequest> twice{request(1, kFrame, kTarget), request(1, kFrame, kTarget)};
    EXPECT_FALSE(WindowSnapshotAnimator::captureArea(twice));
    // Back-most first; a window missing from the list stands behind all; ties keep request order.
    EXPECT_EQ(WindowSnapshotAnimator::stackingOrder({5, 6, 7, 8}, {6, 5, 9}),
              (std::vector<std::size_t>{2, 3, 0, 1}));
}

}  // namespace
}  // namespace quorvane
