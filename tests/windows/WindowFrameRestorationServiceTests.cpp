/*
 * Tests the service that applies batches of window frames. For each batch it works out the
 * destination displays and refresh rate, prepares or reuses a snapshot, calls the writer and then
 * keeps or dismisses the snapshot according to the outcome. Fakes for the writer, session,
 * transition and animator count calls and keep arguments, and the cancellation test uses the
 * fixture's real window service on the simulated desktop. Restores are tasks spawned on the main
 * executor and driven until they store a result. Placement sequences and layout resolutions are
 * states of the service that change how a failed batch is treated.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "async/TaskHandle.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimReduceMotion.h"
#include "platform/sim/SimScreenListing.h"
#include "windows/WindowFrameRestorationService.h"
#include "windows/WindowSnapshotAnimator.h"

namespace quorvane {
namespace {

// A writer that remembers how it was called and answers every request with `succeeds`.
class RecordingWriter final : public WindowFramesControlling {
public:
    std::vector<WindowControlResult> applyFrames(const std::vector<WindowFrameRequest>& requests,
                                                 bool animated, int targetHz, bool allowsCorrection,
                                                 const AdmissionPredicate& isCurrent) override {
        ++calls;
        lastRequests = requests;
        lastAnimated = animated;
        lastHz = targetHz;
        lastAllowsCorrection = allowsCorrection;
        // The predicate is evaluated during the call, so this shows whether the leases were still
        // valid when the writes would begin.
        wasCurrent = isCurrent();
        std::vector<WindowControlResult> results;
        // Returns one result per request in the same order, all with the same outcome.
        for (const auto& request : requests) {
            WindowControlResult result = resultForWindow(request.window, false);
            result.succeeded = succeeds;
            results.push_back(result);
        }
        return results;
    }

    bool succeeds = true;
    int calls = 0;
    std::vector<WindowFrameRequest> lastRequests;
    bool lastAnimated = false;
    int lastHz = 0;
    bool lastAllowsCorrection = false;
    bool wasCurrent = false;
};

// Replaces the on-screen images with counters. Dismissals are counted rather than flagged, so a
// test can tell one dismissal from two.
class FakeSession final : public WindowSnapshotSession {
public:
    bool isDismissed() const override { return dismissals > 0; }
    bool isFinishing() const override { return false; }
    std::optional<double> began() const override { return began_; }
    void setBegan(double uptime) override { began_ = uptime; }
    // Keeps the deadline and whether movement starts at once; the third argument is ignored.
    void begin(double deadline, bool startMoving, double) override { beganWith = {deadline, startMoving}; }
    void animate(double) override { ++animations; }
    Task<void> waitUntilShown(Duration) override {
        ++showWaits;
        // Makes this a coroutine that finishes without waiting, so no test depends on images being
        // shown.
        co_return;
    }
    void dismiss() override { ++dismissals; }

    std::optional<std::pair<double, bool>> beganWith;
    std::optional<double> began_;
    int animations = 0;
    int showWaits = 0;
    int dismissals = 0;
};

class FakeTransition final : public WindowSnapshotTransition {
public:
    // The default initializer of `session` has run by the time this body does, so the pointer
    // stored in the base's list is not null. Both refer to the same object, which lets tests
    // inspect what the service did through the base.
    FakeTransition() { sessions.push_back(session); }
    bool present(const std::vector<WindowFrameRequest>&, bool) override {
        ++presented;
        return true;
    }
    Task<void> completeHandoff() override {
        ++handoffs;
        co_return;
    }
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    int presented = 0;
    int handoffs = 0;
};

// An animator that hands out the transitions a test queues.
class QueuedAnimator final : public WindowSnapshotAnimator {
public:
    QueuedAnimator() : WindowSnapshotAnimator(nullptr, {}, {}, 1) {}
    Task<std::shared_ptr<WindowSnapshotTransition>> prepareTransition(
        std::vector<WindowFrameRequest>, std::shared_ptr<GeometryWriteLease>) override {
        // Counted even when the queue is empty. In that case the result is null and the batch goes
        // ahead without a snapshot.
        ++preparations;
        std::shared_ptr<WindowSnapshotTransition> next;
        if (!queue.empty()) {
            next = queue.front();
            queue.erase(queue.begin());
        }
        co_return next;
    }
    std::vector<std::shared_ptr<FakeTransition>> queue;
    int preparations = 0;
};

// The frame is in the platform's bottom-left space, unlike window targets, which are in top-left
// space.
PlatformScreen screen(Rect frame, double hz) {
    return {
        .number = std::nullopt, .name = "", .frame = frame, .visibleFrame = frame, .maximumRefreshRate = hz};
}

// The window descriptor keeps its defaults, which is enough for the recording writer. Tests that
// write to the simulated desktop fill it in.
WindowFrameRequest requestAt(Rect target) {
    WindowFrameRequest request;
    request.frame = {target.origin.x, target.origin.y, target.size.width, target.size.height};
    return request;
}

// Stores the result only once the task has finished, so a value in `out` doubles as the signal of
// completion. `out` is held by reference and must outlive the spawned task.
Task<void> keep(Task<std::vector<WindowControlResult>> task,
                std::optional<std::vector<WindowControlResult>>& out) {
    out = co_await std::move(task);
}
Task<void> keepOne(Task<WindowControlResult> task, std::optional<WindowControlResult>& out) {
    out = co_await std::move(task);
}

class FrameRestorationService : public testing::WindowControlFixture {
protected:
    FrameRestorationService() {
        // Primary 1920 × 1080 at 60 Hz; a second screen to its right, 1080 high, at 144 Hz.
        screens.setScreens({screen(Rect(0, 0, 1920, 1080), 60), screen(Rect(1920, 0, 1920, 1080), 144)});
    }

    // Motion setting and lease are fetched through callbacks, so a test can change either after
    // the service is made and the next batch sees it. The callbacks and the dependencies point
    // into the fixture, which must outlive the service.
    WindowFrameRestorationService make(WindowFramesControlling& writer) {
        return WindowFrameRestorationService(
            writer, animator, [this] { return reduceMotion.reduceMotion(); }, [this] { return serviceLease; },
            {&screens, &pool, &clock, &uuids});
    }

    std::vector<WindowControlResult> run(WindowFrameRestorationService& service,
                                         std::vector<WindowFrameRequest> requests, bool cancelFirst = false) {
        std::optional<std::vector<WindowControlResult>> out;
        const TaskHandle<void> handle = spawn(main, keep(service.restoreFrames(std::move(requests)), out));
        // Cancellation is requested right after spawning, before `drive` is called to run the
        // batch.
        if (cancelFirst) handle.cancel();
        drive([&] { return out.has_value(); });
        return *out;
    }

    SimScreenListing screens;
    SimReduceMotion reduceMotion;
    std::shared_ptr<QueuedAnimator> animator = std::make_shared<QueuedAnimator>();
    // Null means the service adds no lease of its own; tests set an invalidated one to block
    // writes.
    std::shared_ptr<GeometryWriteLease> serviceLease;
    RecordingWriter writer;
};

TEST_F(FrameRestorationService, DestinationIsTheScreenOverlappingMostAndTheRateTheFastestUnderTheBatch) {
    const Rect left(0, 0, 1920, 1080);
    const Rect right(1920, 0, 1920, 1080);
    struct Case {
        const char* name;
        std::vector<PlatformScreen> screens;
        std::vector<Rect> targets;
        std::vector<std::optional<Rect>> destinations;
        int hz;
    };
    // The straddling target spans x 1800 to 2200, which puts 120 points on the left screen and 280
    // on the right. The tied one spans 1720 to 2120, 200 on each side, and the earlier screen
    // wins. The rate is the highest among the screens chosen for the batch, limited to 120, so 144
    // becomes 120 and 75 stays. With no screen chosen it is 60.
    const std::vector<Case> cases{
        {"straddling, more on the right",
         {screen(left, 60), screen(right, 60)},
         {Rect(1800, 100, 400, 300)},
         {right},
         60},
        {"equal overlaps: the first screen of the list",
         {screen(left, 60), screen(right, 60)},
         {Rect(1720, 100, 400, 300)},
         {left},
         60},
        {"outside every screen: none, and 60 Hz",
         {screen(left, 144)},
         {Rect(5000, 5000, 100, 100)},
         {std::nullopt},
         60},
        {"144 and 60 Hz under the batch: 120",
         {screen(left, 60), screen(right, 144)},
         {Rect(10, 10, 100, 100), Rect(2000, 10, 100, 100)},
         {left, right},
         120},
        {"60 and 75 Hz: 75",
         {screen(left, 60), screen(right, 75)},
         {Rect(10, 10, 100, 100), Rect(2000, 10, 100, 100)},
         {left, right},
         75},
        {"a screen beside the batch does not count",
         {screen(left, 60), screen(right, 144)},
         {Rect(10, 10, 100, 100)},
         {left},
         60},
        // A secondary screen above the primary one (bottom-left y 1080) sits at y −1080 in top-left space.
        {"bottom-left frames are turned to top-left",
         {screen(left, 60), screen(Rect(0, 1080, 1280, 1024), 60)},
         {Rect(10, -500, 100, 100)},
         {Rect(0, -1024, 1280, 1024)},
         60},
        {"no screens", {}, {Rect(0, 0, 100, 100)}, {std::nullopt}, 60},
    };
    // For the flipped screen, the top-left y is the primary height minus the screen's upper edge:
    // 1080 − (1080 + 1024) = −1024. The target at y −500 therefore lies inside it.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<WindowFrameRequest> requests;
        for (const Rect& target : each.targets) {
            requests.push_back(requestAt(target));
            // Whatever the caller put there is replaced.
            requests.back().destinationDisplay = Rect(1, 2, 3, 4);
        }
        const auto made = WindowFrameRestorationService::destinations(requests, each.screens);
        // Stops the test here on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(made.requests.size(), each.destinations.size());
        for (std::size_t n = 0; n < made.requests.size(); ++n)
            EXPECT_EQ(made.requests[n].destinationDisplay, each.destinations[n]) << n;
        EXPECT_EQ(made.targetHz, each.hz);
    }
}

TEST_F(FrameRestorationService, ABatchIsWrittenOffTheMainThreadWithItsDestinationsAndLeases) {
    auto service = make(writer);
    const auto results =
        run(service, {requestAt(Rect(2000, 100, 500, 400)), requestAt(Rect(10, 10, 50, 50))});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(writer.calls, 1);
    // No transition is queued, so there is no snapshot to show the move and the writer animates
    // the windows itself.
    EXPECT_TRUE(writer.lastAnimated);
    // The first target lies on the 144 Hz screen, whose rate is limited to 120.
    EXPECT_EQ(writer.lastHz, 120);
    EXPECT_TRUE(writer.lastAllowsCorrection);
    EXPECT_TRUE(writer.wasCurrent);
    EXPECT_EQ(writer.lastRequests[0].destinationDisplay, Rect(1920, 0, 1920, 1080));
    EXPECT_EQ(animator->preparations, 1);

    // Inside a placement sequence the writer does not correct; a lapsed service lease reaches the writer.
    service.beginPlacementSequence();
    serviceLease = std::make_shared<GeometryWriteLease>();
    serviceLease->invalidate();
    run(service, {requestAt(Rect(10, 10, 50, 50))});
    EXPECT_FALSE(writer.lastAllowsCorrection);
    EXPECT_FALSE(writer.wasCurrent);
    // Ending the layout resolution ends a placement sequence too.
    service.endLayoutResolution();
    EXPECT_FALSE(service.isPlacementSequence());
}

TEST_F(FrameRestorationService, ReducedMotionWritesWithoutAnimationOrSnapshotAndDropsARetainedOne) {
    auto service = make(writer);
    // A failed batch inside a placement sequence keeps its snapshot on screen.
    service.beginPlacementSequence();
    auto kept = std::make_shared<FakeTransition>();
    animator->queue.push_back(kept);
    // The failure is what makes the service hold on to the snapshot; a successful batch would
    // release it.
    writer.succeeds = false;
    run(service, {requestAt(Rect(10, 10, 50, 50))});
    EXPECT_FALSE(writer.lastAnimated);  // the snapshot shows the move
    // The second value is true because in a placement sequence the images start moving at once.
    EXPECT_EQ(kept->session->beganWith, std::make_pair(2.0, true));
    EXPECT_EQ(kept->session->showWaits, 1) << "the writes wait for the images to reach the screen";
    ASSERT_EQ(service.retainedSnapshot(), kept);
    EXPECT_EQ(kept->session->dismissals, 0);

    reduceMotion.setReduceMotion(true);
    writer.succeeds = true;
    const auto results = run(service, {requestAt(Rect(10, 10, 50, 50))});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(writer.lastAnimated);
    // Still the one preparation from the first batch.
    EXPECT_EQ(animator->preparations, 1);  // none prepared for the reduced batch
    // The retained snapshot is dismissed without being offered the new batch.
    EXPECT_EQ(kept->presented, 0);
    EXPECT_EQ(kept->session->dismissals, 1);
    EXPECT_TRUE(kept->dismissing);
    EXPECT_EQ(service.retainedSnapshot(), nullptr);
}

TEST_F(FrameRestorationService, ARetainedSnapshotTakesTheNextBatchAndIsHandedOffAfterItsSuccess) {
    auto service = make(writer);
    service.beginLayoutResolution();
    auto kept = std::make_shared<FakeTransition>();
    animator->queue.push_back(kept);
    writer.succeeds = false;
    run(service, {requestAt(Rect(10, 10, 50, 50))});
    // Inside a layout resolution the images appear at once but do not move yet.
    EXPECT_EQ(kept->session->beganWith, std::make_pair(2.0, false));
    ASSERT_EQ(service.retainedSnapshot(), kept);

    writer.succeeds = true;
    run(service, {requestAt(Rect(10, 10, 50, 50))});
    // The second batch is presented to the retained transition instead of preparing a new one, so
    // the preparation count stays at 1.
    EXPECT_EQ(kept->presented, 1);
    EXPECT_EQ(animator->preparations, 1);
    // Movement held back during the first batch is started by this one.
    EXPECT_EQ(kept->session->animations, 1);
    EXPECT_EQ(kept->handoffs, 1);
    EXPECT_EQ(kept->session->dismissals, 1);
    EXPECT_EQ(service.retainedSnapshot(), nullptr);
    service.endLayoutResolution();
    // The snapshot was already released after the success, so ending the resolution must not
    // dismiss it again.
    EXPECT_EQ(kept->session->dismissals, 1);
}

TEST_F(FrameRestorationService, CancellationBeforeTheWritesReturnsNothingAndDuringThemStopsTheWriter) {
    const AccessibilityElement first = addWindow({.frame = Rect(100, 100, 400, 300)});
    const AccessibilityElement second = addWindow({.frame = Rect(600, 100, 400, 300)});
    WindowFrameRequest one = requestAt(Rect(150, 120, 400, 300));
    one.window = describe(first);
    WindowFrameRequest two = requestAt(Rect(650, 120, 400, 300));
    two.window = describe(second);
    // `this->service` is the fixture's window control service, hidden here by the local of the
    // same name. Using it as the writer sends real write calls to the simulated desktop, where
    // they can be counted.
    auto service = make(this->service);

    auto snapshot = std::make_shared<FakeTransition>();
    animator->queue.push_back(snapshot);
    desktop.clearCallLog();
    // Cancelled before any write, a batch returns an empty list instead of failed results, and the
    // snapshot is still dismissed so that no image stays on screen.
    EXPECT_TRUE(run(service, {one, two}, true).empty());
    EXPECT_TRUE(desktop.calls({.kind = SimCallKind::setAttribute}).empty());
    EXPECT_EQ(snapshot->session->dismissals, 1);

    // Cancelled at the first position write of the motion: nothing after it is written.
    std::optional<std::vector<WindowControlResult>> out;
    // Declared ahead of the callback, which refers to it. It must hold the spawned task's handle
    // by the time the first position write happens.
    std::optional<TaskHandle<void>> handle;
    desktop.onCall({.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::position)},
                   [&] { handle->cancel(); });
    handle = spawn(main, keep(service.restoreFrames({one, two}), out));
    drive([&] { return out.has_value(); });
    // Once writing has begun, cancellation gives one failed result per request rather than an
    // empty list.
    ASSERT_EQ(out->size(), 2u);
    for (const auto& result : *out) EXPECT_FALSE(result.succeeded);
    // The matcher gives only the call kind, so writes to every attribute count towards the limit.
    EXPECT_LT(desktop.calls({.kind = SimCallKind::setAttribute}).size(), 4u);
}

TEST_F(FrameRestorationService, RestoreFrameOfACancelledTaskOrALapsedLeaseIsUnattempted) {
    const AccessibilityElement window = addWindow({.frame = Rect(100, 100, 400, 300)});
    auto service = make(writer);
    WindowFrameRequest request = requestAt(Rect(10, 10, 50, 50));
    request.window = describe(window);
    request.window.title = "";
    // Makes the result report a position restore, which is checked even though nothing is
    // attempted.
    request.positionOnly = true;

    // Takes the request by value, so the shared one can be changed between attempts and used
    // again.
    const auto one = [&](WindowFrameRequest made, bool cancelFirst) {
        std::optional<WindowControlResult> out;
        const TaskHandle<void> handle = spawn(main, keepOne(service.restoreFrame(std::move(made)), out));
        if (cancelFirst) handle.cancel();
        drive([&] { return out.has_value(); });
        return *out;
    };
    const WindowControlResult cancelled = one(request, true);
    EXPECT_EQ(cancelled.operation, WindowControlOperation::restorePosition);
    EXPECT_EQ(cancelled.windowTitle, "Untitled");
    EXPECT_TRUE(cancelled.steps.empty());
    EXPECT_FALSE(cancelled.succeeded);

    request.lease = std::make_shared<GeometryWriteLease>();
    request.lease->invalidate();
    EXPECT_FALSE(one(request, false).succeeded);
    // Cleared so that the next refusal can come only from the service's own lease.
    request.lease.reset();
    serviceLease = std::make_shared<GeometryWriteLease>();
    serviceLease->invalidate();
    EXPECT_FALSE(one(request, false).succeeded);
    // None of the three refused attempts reached the writer.
    EXPECT_EQ(writer.calls, 0);

    serviceLease.reset();
    // The same request succeeds once neither lease is set, which ties the earlier refusals to the
    // leases.
    EXPECT_TRUE(one(request, false).succeeded);
    EXPECT_EQ(writer.calls, 1);
}

}  // namespace
}  // namespace quorvane
