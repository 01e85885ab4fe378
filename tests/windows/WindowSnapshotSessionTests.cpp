/*
 * Checks the life of one snapshot session, and of a transition that groups several, on fake
 * canvases. `begin` starts a session with a safety deadline, `retarget` or `present` redirects it,
 * and it ends by dismissal, user input, the deadline or a hand-off. Dismissing one session of a
 * transition takes the others with it. Time comes from a virtual clock, whose uptime in seconds is
 * what `begin` and `layerFramesAt` receive. What reached the canvases is read from the logs in
 * `canvases`.
 */
#include "windows/WindowSnapshotCanvasSession.h"

#include <gtest/gtest.h>

#include <chrono>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/Logger.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimGlobalInput.h"
#include "support/VirtualTimeSteps.h"
#include "windows/SnapshotTestSupport.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using snapshot_test::CanvasLog;
using snapshot_test::FakeCanvas;
using snapshot_test::request;

TEST(SnapshotMotionTest, EasesOutOverTwoHundredEightyMilliseconds) {
    EXPECT_EQ(SnapshotMotion::progress(0), 0);
    EXPECT_EQ(SnapshotMotion::progress(-1), 0);
    EXPECT_EQ(SnapshotMotion::progress(0.28), 1);
    EXPECT_EQ(SnapshotMotion::progress(5), 1);
    // Half the time covers most of the way, and the curve never turns back.
    const double half = SnapshotMotion::progress(0.14);
    EXPECT_GT(half, 0.9);
    EXPECT_LT(half, 1);
    double previous = 0;
    // 28 steps of 10 ms cover the whole 0.28 s. Equal neighbours are allowed, a step backwards is
    // not.
    for (int step = 1; step <= 28; ++step) {
        const double value = SnapshotMotion::progress(step * 0.01);
        EXPECT_GE(value, previous) << step;
        previous = value;
    }
    // The last value is the start time, so `frameAt` takes clock times, not elapsed ones: the
    // motion ends at 10.28.
    const SnapshotMotion motion{Rect(0, 0, 100, 100), Rect(200, 100, 100, 100), 10};
    EXPECT_EQ(motion.frameAt(10), Rect(0, 0, 100, 100));
    EXPECT_EQ(motion.frameAt(10.28), Rect(200, 100, 100, 100));
    // Needs a tolerance, because 10.14 minus 10 is not exactly 0.14 in floating point.
    EXPECT_NEAR(motion.frameAt(10.14).origin.x, 200 * half, 1e-9);
}

class WindowSnapshotSessionTest : public ::testing::Test {
protected:
    // Three seconds outlast the 2 s safety deadline, the longest used here, so waiting tasks can
    // finish while the fixture still exists.
    void TearDown() override { advance(3000ms); }

    void advance(std::chrono::milliseconds span) {
        virtual_time::advanceInMillisecondSteps(main, clock, span);
    }
    double now() const { return secondsOf(clock.uptime().time_since_epoch()); }

    // A session over `area` for the given requests, with a fake canvas whose log is appended to `canvases`.
    std::shared_ptr<WindowSnapshotCanvasSession> session(Rect area,
                                                         const std::vector<WindowFrameRequest>& requests) {
        // Filled by position. The same simulated input takes two slots, so its subscription count
        // covers both.
        WindowSnapshotSessionEnvironment environment{&main,
                                                     &clock,
                                                     &clock,
                                                     [this] {
                                                         canvases.push_back(std::make_shared<CanvasLog>());
                                                         return std::make_unique<FakeCanvas>(canvases.back());
                                                     },
                                                     &input,
                                                     &input,
                                                     nullptr,
                                                     nullptr};
        // Images and requests are matched by index, so a request needs an image even if it will
        // get no layer.
        std::vector<WindowImage> images(requests.size(), WindowImage{1, 1, {0}});
        // The hand-off wait is bound to the virtual clock, so tests can step through it.
        return WindowSnapshotCanvasSession::make(WindowImage{1, 1, {0}}, std::move(images), requests,
                                                 WindowSnapshotCanvasSession::defaultWaitForHandoff(clock),
                                                 area, environment);
    }

    // Returns the messages in order. Comparing the full list also catches an extra line, such as a
    // deadline logged after a hand-off.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : log->entries()) lines.push_back(entry.message);
        return lines;
    }

    ManualExecutor main;
    VirtualClock clock;
    SimGlobalInput input;
    std::vector<std::shared_ptr<CanvasLog>> canvases;
    std::shared_ptr<CaptureLogSink> log = std::make_shared<CaptureLogSink>();
    ScopedLogSink sink{log};
};

TEST_F(WindowSnapshotSessionTest, ASkippedWindowKeepsLayersTargetsAndWindowsIndexParallel) {
    // Window 1 has no known starting frame, so it gets no layer and window 2 takes index 0.
    const std::vector<WindowFrameRequest> requests{
        request(1, std::nullopt, Rect(10, 10, 100, 100)),
        request(2, Rect(100, 100, 200, 100), Rect(300, 100, 200, 100))};
    const auto s = session(Rect(0, 0, 1000, 800), requests);
    s->begin(0.6, false, now());
    ASSERT_EQ(s->windowIDs().size(), 1u);
    EXPECT_EQ(s->windowIDs()[0], requests[1].window.id);
    EXPECT_EQ(s->targets().size(), 1u);
    EXPECT_EQ(canvases[0]->layers.size(), 1u);
    // A batch naming the skipped window is refused; the window that has a layer is retargeted.
    EXPECT_FALSE(s->retarget(requests, true, std::nullopt));
    const std::vector<WindowFrameRequest> moved{
        request(2, Rect(100, 100, 200, 100), Rect(400, 200, 200, 100))};
    EXPECT_TRUE(s->retarget(moved, true, std::nullopt));
    EXPECT_EQ(s->targets(), (std::vector<Rect>{Rect(400, 200, 200, 100)}));
    ASSERT_TRUE(canvases[0]->motions[0]);
    EXPECT_EQ(canvases[0]->motions[0]->to, Rect(400, 200, 200, 100));
}

TEST_F(WindowSnapshotSessionTest, ARetargetContinuesFromWhereTheImageIsOnScreen) {
    // The area does not start at zero, which tells the two coordinate systems apart: screen (700,
    // 50) is (600, 0) on the canvas.
    const Rect area(100, 50, 1000, 800);
    const std::vector<WindowFrameRequest> first{request(1, Rect(100, 50, 200, 100), Rect(700, 50, 200, 100))};
    const auto s = session(area, first);
    s->begin(2, true, now());
    EXPECT_EQ(canvases[0]->shows, 1);
    EXPECT_EQ(canvases[0]->motions[0]->from, Rect(0, 0, 200, 100)) << "area-relative";
    advance(100ms);
    // Read before the retarget but at the same clock time as the check after it, so the two must
    // be equal.
    const Rect onScreen = s->layerFramesAt(now())[0];
    const std::vector<WindowFrameRequest> second{
        request(1, Rect(100, 50, 200, 100), Rect(300, 400, 200, 100))};
    ASSERT_TRUE(s->retarget(second, true, std::nullopt));
    // The new motion starts where the image stands at 100 ms. Starting from the request's frame
    // would throw it back to (0, 0).
    EXPECT_EQ(canvases[0]->motions[0]->from, onScreen);
    EXPECT_EQ(s->layerFramesAt(now())[0], onScreen) << "no jump";
    // The retargeted motion gets a full 280 ms of its own. Screen (300, 400) less the origin (100,
    // 50) gives (200, 350).
    advance(280ms);
    EXPECT_EQ(s->layerFramesAt(now())[0], Rect(200, 350, 200, 100));
}

TEST_F(WindowSnapshotSessionTest, PresentRefusesBatchesItCannotTakeOverAndChangesNothing) {
    const Rect left(0, 0, 1000, 800);
    const Rect right(1000, 0, 1000, 800);
    const std::vector<WindowFrameRequest> batch{
        request(1, Rect(100, 100, 200, 100), Rect(900, 100, 200, 100)),
        request(2, Rect(100, 300, 200, 100), Rect(500, 300, 200, 100))};
    auto a = session(left, batch);
    auto b = session(right, batch);
    auto transition = WindowSnapshotCanvasTransition::make(main, {a, b});
    EXPECT_FALSE(transition->present(batch, true)) << "not begun";
    a->begin(2, false, now());
    b->begin(2, false, now());

    // Copies the batch and changes one target, leaving the rest acceptable.
    const auto with = [&batch](std::size_t index, Rect target) {
        std::vector<WindowFrameRequest> changed = batch;
        changed[index].frame = {target.origin.x, target.origin.y, target.size.width, target.size.height};
        return changed;
    };
    std::vector<WindowFrameRequest> oneMore = batch;
    oneMore.push_back(request(3, Rect(0, 0, 10, 10), Rect(10, 10, 10, 10)));
    const std::vector<WindowFrameRequest> oneFewer{batch[0]};
    std::vector<WindowFrameRequest> another = batch;
    // Has the same frames as the request it replaces, so only the window's identity can cause the
    // refusal.
    another[1] = request(4, Rect(100, 300, 200, 100), Rect(500, 300, 200, 100));
    std::vector<WindowFrameRequest> staleLease = batch;
    staleLease[0].lease = std::make_shared<GeometryWriteLease>();
    staleLease[0].lease->invalidate();
    struct Case {
        const char* name;
        std::vector<WindowFrameRequest> requests;
    };
    // The target at 1801 ends at 2001, one point past the right area's edge at 2000.
    const Case refused[] = {
        {"one window more", oneMore},
        {"one window fewer", oneFewer},
        {"another window", another},
        {"a target a point beyond every area", with(0, Rect(1801, 100, 200, 100))},
        {"an unusable target", with(0, Rect(100, 100, 0, 100))},
        {"an invalidated lease", staleLease},
    };
    const std::vector<Rect> targets = a->targets();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(transition->present(c.requests, true));
        EXPECT_EQ(a->targets(), targets);
        EXPECT_FALSE(a->isDismissed());
    }
    // A target inside the other session's area is taken, relative to each session's own area.
    ASSERT_TRUE(transition->present(with(0, Rect(1200, 100, 200, 100)), true));
    // Screen x 1200 lies outside the area of `a`, yet `a` takes the target too, so its image can
    // slide out while the one in `b` slides in. The area of `b` starts at 1000, which makes it 200
    // there.
    EXPECT_EQ(a->targets()[0], Rect(1200, 100, 200, 100));
    EXPECT_EQ(b->targets()[0], Rect(200, 100, 200, 100));
    EXPECT_FALSE(WindowSnapshotCanvasTransition::make(main, {})->present(batch, true)) << "no session";
}

TEST_F(WindowSnapshotSessionTest, TheFirstSessionToEndEndsTheTransitionOnce) {
    const std::vector<WindowFrameRequest> batch{
        request(1, Rect(100, 100, 200, 100), Rect(300, 100, 200, 100))};
    auto a = session(Rect(0, 0, 1000, 800), batch);
    auto b = session(Rect(1000, 0, 1000, 800), batch);
    auto c = session(Rect(2000, 0, 1000, 800), batch);
    auto transition = WindowSnapshotCanvasTransition::make(main, {a, b, c});
    for (const auto& s : {a, b, c}) s->begin(2, true, now());
    // Ending the middle session must reach those on both sides of it in the list.
    b->dismiss();
    EXPECT_TRUE(transition->dismissing);
    for (const auto& s : {a, b, c}) EXPECT_TRUE(s->isDismissed());
    for (const auto& canvas : canvases) EXPECT_TRUE(canvas->closed);
    // A second dismissal must do no harm, and the ended transition takes no further batch.
    b->dismiss();
    EXPECT_FALSE(transition->present(batch, true));
    a->begin(2, true, now());
    EXPECT_EQ(canvases[0]->shows, 1) << "a dismissed session never begins again";
}

TEST_F(WindowSnapshotSessionTest, AnyPressKeyOrDesktopSwitchEndsEverySession) {
    struct Case {
        const char* name;
        std::function<void()> event;
    };
    const Case cases[] = {
        {"a key in another application", [this] { input.keyDown(false); }},
        {"a key in our own window", [this] { input.keyDown(false, true); }},
        {"a press",
         [this] {
             input.leftDown({5, 5});
         }},
        {"a desktop switch", [this] { input.switchDesktop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<WindowFrameRequest> batch{
            request(1, Rect(100, 100, 200, 100), Rect(300, 100, 200, 100))};
        auto a = session(Rect(0, 0, 1000, 800), batch);
        auto b = session(Rect(1000, 0, 1000, 800), batch);
        auto transition = WindowSnapshotCanvasTransition::make(main, {a, b});
        a->begin(2, true, now());
        b->begin(2, true, now());
        c.event();
        EXPECT_TRUE(a->isDismissed());
        EXPECT_TRUE(b->isDismissed());
        // The cases share one input, so a subscription left over here would also be counted in the
        // next case.
        EXPECT_EQ(input.subscriptionCount(), 0u) << "every subscription ends with its session";
    }
}

TEST_F(WindowSnapshotSessionTest, TheSafetyDeadlineEndsASessionUnlessTheHandoffComesFirst) {
    const std::vector<WindowFrameRequest> batch{
        request(1, Rect(100, 100, 200, 100), Rect(300, 100, 200, 100))};
    // This session belongs to no transition, so its own deadline has to end it, at 600 ms and not
    // at 599.
    auto lone = session(Rect(0, 0, 1000, 800), batch);
    lone->begin(0.6, true, now());
    advance(599ms);
    EXPECT_FALSE(lone->isDismissed());
    advance(1ms);
    EXPECT_TRUE(lone->isDismissed());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Snapshot dismissed at safety deadline"}));

    log->clear();
    auto handed = session(Rect(0, 0, 1000, 800), batch);
    auto transition = WindowSnapshotCanvasTransition::make(main, {handed});
    handed->begin(0.6, true, now());
    advance(100ms);
    // The hand-off starts at 100 ms and waits until 280 ms after `begin`. That leaves 180 ms: 179
    // pass without an end, and the next one brings it.
    spawn(main, transition->completeHandoff());
    advance(179ms);
    EXPECT_FALSE(handed->isDismissed()) << "the hand-off waits out the rest of the 0.28 s";
    advance(1ms);
    EXPECT_TRUE(handed->isDismissed());
    // Runs well past the 600 ms deadline. The single log line shows that the hand-off disarmed it,
    // and its 280.0 ms count from `begin`, not from the start of the hand-off.
    advance(1000ms);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Snapshot handoff completed in 280.0 ms"}));
}

TEST_F(WindowSnapshotSessionTest, WaitingForTheFirstPaintEndsAtThePaintTheLimitOrTheEnd) {
    const std::vector<WindowFrameRequest> batch{
        request(1, Rect(100, 100, 200, 100), Rect(300, 100, 200, 100))};
    // Times count from the start of the wait. An empty optional means the event does not happen,
    // as it compares unequal to any time in the loop.
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> paintAt;
        std::optional<std::chrono::milliseconds> dismissAt;
        std::chrono::milliseconds returnsAt;
    };
    const Case cases[] = {
        {"painted", 20ms, std::nullopt, 20ms},
        {"never painted", std::nullopt, std::nullopt, 50ms},
        {"ended first", std::nullopt, 10ms, 10ms},
        {"painted before the wait", 0ms, std::nullopt, 0ms},
    };
    for (const Case& c : cases) {
        // Makes `canvases[0]` the canvas of this case's session.
        canvases.clear();
        auto s = session(Rect(0, 0, 1000, 800), batch);
        s->begin(2, true, now());
        // Only a paint at 0 ms comes before the wait is spawned; the loop skips it, so it is not
        // painted twice.
        if (c.paintAt == 0ms) canvases[0]->painted();
        const double start = now();
        std::optional<double> returned;
        // The session is passed by value, which keeps it alive through the wait. `returned` and
        // the clock are references and must outlive the coroutine.
        spawn(main,
              [](std::shared_ptr<WindowSnapshotCanvasSession> s, std::optional<double>& returned,
                 const ClockReading& clock) -> Task<void> {
                  co_await s->waitUntilShown(50ms);
                  returned = secondsOf(clock.uptime().time_since_epoch());
              }(s, returned, clock));
        // Events fire before the executor is drained, so the waiter wakes in the same millisecond,
        // and the clock moves only while it still waits. A paint at 20 ms thus gives 20; with no
        // event, the 50 ms limit comes before the loop ends at 60.
        for (std::chrono::milliseconds at = 0ms; at <= 60ms && !returned; ++at) {
            if (c.paintAt == at && at > 0ms) canvases[0]->painted();
            if (c.dismissAt == at) s->dismiss();
            main.runUntilIdle();
            if (!returned) advance(1ms);
        }
        ASSERT_TRUE(returned) << c.name;
        EXPECT_NEAR(*returned - start, std::chrono::duration<double>(c.returnsAt).count(), 1e-9) << c.name;
        s->dismiss();
        canvases[0]->painted();  // a paint after the end changes nothing
    }
}

TEST_F(WindowSnapshotSessionTest, ALateHandoffDoesNotWaitAndACancelledOneLogsNothing) {
    const std::vector<WindowFrameRequest> batch{
        request(1, Rect(100, 100, 200, 100), Rect(300, 100, 200, 100))};
    auto late = session(Rect(0, 0, 1000, 800), batch);
    auto transition = WindowSnapshotCanvasTransition::make(main, {late});
    late->begin(2, true, now());
    // 500 ms is past the 280 ms motion, so no wait is left and draining the executor is enough,
    // without moving the clock.
    advance(500ms);
    spawn(main, transition->completeHandoff());
    main.runUntilIdle();
    EXPECT_TRUE(late->isDismissed());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Snapshot handoff completed in 500.0 ms"}));

    log->clear();
    auto cancelled = session(Rect(0, 0, 1000, 800), batch);
    auto other = session(Rect(1000, 0, 1000, 800), batch);
    auto cancelledTransition = WindowSnapshotCanvasTransition::make(main, {cancelled, other});
    cancelled->begin(2, true, now());
    other->begin(2, true, now());
    const auto handoff = spawn(main, cancelledTransition->completeHandoff());
    advance(100ms);
    handoff.cancel();
    // At 600 ms the 2 s deadline is still far off, so it did not end the sessions. The empty log
    // also rules out a normal completion at 280 ms, which leaves the cancelled hand-off.
    advance(500ms);
    EXPECT_TRUE(cancelled->isDismissed());
    EXPECT_TRUE(other->isDismissed());
    EXPECT_TRUE(logLines().empty());
}

}  // namespace
}  // namespace quorvane
