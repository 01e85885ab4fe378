/*
 * Tests the controller that stores a window's frame once its move or resize notifications have
 * gone quiet. A notification starts a delay of 0.3 seconds, then the reconciler is asked for the
 * current descriptor, and its frame goes to the store and is saved. The tests step in at both
 * waits, by moving a virtual clock and by holding the reconciler's answer. They judge the result
 * by the reads made, the frame in the store and the calls that reached persistence.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/OneShot.h"
#include "observation/WindowFrameCaptureController.h"
#include "persistence/PersistenceTestSupport.h"
#include "persistence/ProjectStoreFixture.h"
#include "persistence/ScriptedPersistence.h"
#include "persistence/WorkspaceMutationController.h"
#include "tracking/WindowDiscoveryController.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Answers with the window's descriptor moved to `freshFrame`; while `hold` is set each read waits until
// the test releases it.
class FakeReconciler final : public WindowFrameReconciling {
public:
    std::vector<WindowIdentifier> reads;
    std::vector<WindowDescriptor> known;
    // Empty stands for a window that is gone: the read still takes place but gives no descriptor.
    std::optional<Rect> freshFrame = Rect{300, 200, 640, 480};
    bool hold = false;
    std::vector<OneShot<bool>> heldReads;

    // The arguments are taken by value because the coroutine may be suspended long after the
    // caller's objects have gone.
    Task<std::optional<WindowDescriptor>> currentDescriptor(WindowIdentifier window,
                                                            RunningApplicationInfo application) override {
        // Noted before the wait, so a held read already counts as made.
        reads.push_back(window);
        if (hold) {
            // The test resumes the copy in the list and this coroutine awaits its own; the copies
            // share one state, so that lets it go on.
            OneShot<bool> release;
            heldReads.push_back(release);
            co_await release;
        }
        // Works on a copy, so the known descriptor keeps its old frame.
        for (WindowDescriptor descriptor : known) {
            if (descriptor.id != window || descriptor.processIdentifier != application.processIdentifier)
                continue;
            // Looked at after the wait, so a test can still change the answer while the read is
            // held.
            if (!freshFrame) co_return std::nullopt;
            descriptor.frame = *freshFrame;
            co_return descriptor;
        }
        co_return std::nullopt;
    }
};

// Starts with one window, first, that has a record in the store and is known to the reconciler.
// Helpers add more windows, deliver notifications and move time, and run the executor until it is
// idle before they return.
class WindowFrameCaptureTest : public ProjectStoreFixture {
protected:
    WindowFrameCaptureTest() {
        first = window(120, 7);
        firstRecord = assign(first);
        reconciler->known.push_back(first);
    }
    // Lets every delay task and held read end, so no task outlives the test.
    ~WindowFrameCaptureTest() override {
        // Cancelling comes before the release, so that answers arriving now are dropped instead of
        // stored.
        if (capture) capture->cancelAll();
        executor.runUntilIdle();
        releaseReads();
    }

    static RunningApplicationInfo applicationOf(const WindowDescriptor& descriptor) {
        return RunningApplicationInfo{descriptor.processIdentifier, descriptor.bundleIdentifier, true,
                                      "Editor"};
    }
    WindowDescriptor addWindow(std::int32_t process, std::uint64_t hash) {
        WindowDescriptor made = window(process, hash);
        // Both steps are needed: without a record the notification is ignored, and without the
        // reconciler knowing the window the read finds nothing.
        assign(made);
        reconciler->known.push_back(made);
        return made;
    }
    // Delivered on the main thread, which then goes on with its jobs.
    void notify(const WindowDescriptor& descriptor) {
        capture->scheduleCapture(descriptor.id, applicationOf(descriptor));
        // Running the jobs lets the delay begin at the present virtual time, before the test moves
        // the clock.
        executor.runUntilIdle();
    }
    void advance(double seconds) {
        clock.advance(durationFromSeconds(seconds));
        executor.runUntilIdle();
    }
    void releaseReads() {
        // One test drops the reconciler, so the teardown may find none.
        if (reconciler)
            for (const OneShot<bool>& read : reconciler->heldReads) read.resume(true);
        executor.runUntilIdle();
    }
    // Whether the store holds the frame the reconciler handed out.
    bool storedFreshFrame(const WindowDescriptor& descriptor) const {
        // The numbers are those freshFrame starts with. A test that changes freshFrame cannot use
        // this check for the new frame, and a window without a stored frame gives false.
        const auto& frames = store.framesByWindowID().get();
        auto found = frames.find(descriptor.id);
        return found != frames.end() && found->second == CodableFrame{300, 200, 640, 480};
    }

    ManualExecutor executor;
    std::shared_ptr<ScriptedPersistence> persistence = std::make_shared<ScriptedPersistence>();
    WorkspaceMutationController mutations{executor, store, persistence};
    std::shared_ptr<FakeReconciler> reconciler = std::make_shared<FakeReconciler>();
    // Declared after the things it works with, so that it is destroyed before them.
    std::shared_ptr<WindowFrameCaptureController> capture =
        WindowFrameCaptureController::create(store, mutations, reconciler, {executor, clock, uuids});
    WindowDescriptor first;
    WindowRecordID firstRecord;
};

// Notifications come at 0.0 to 0.9 seconds and the loop ends at 1.0, so 0.1 of the quiet time has
// passed. Another 0.19 makes 0.29, still too early; the last 0.01 reaches 0.3 and the capture
// runs.
TEST_F(WindowFrameCaptureTest, aBurstOfNotificationsGivesOneCaptureAfterTheQuietTime) {
    for (int step = 0; step < 10; ++step) {
        notify(first);
        advance(0.1);
    }
    advance(0.19);
    EXPECT_THAT(reconciler->reads, IsEmpty());

    advance(0.01);
    EXPECT_THAT(reconciler->reads, ElementsAre(first.id));
    EXPECT_TRUE(storedFreshFrame(first));
    EXPECT_THAT(persistence->calls, ElementsAre("frame"));

    // Long after the quiet time there is still one read, so the nine earlier notifications left no
    // capture behind.
    advance(5);
    EXPECT_THAT(reconciler->reads, ElementsAre(first.id));
}

TEST_F(WindowFrameCaptureTest, notificationsWhileGeometryIsPausedOrForUnboundWindowsAreIgnored) {
    store.pauseGeometry();
    notify(first);
    // Geometry runs again before any time passes, so the notification must have been dropped on
    // arrival and not merely put off.
    store.resumeGeometry();
    // This window is made without a record, so there is nothing its frame could be stored in.
    notify(window(120, 99));
    advance(1);

    EXPECT_THAT(reconciler->reads, IsEmpty());
    EXPECT_THAT(persistence->calls, IsEmpty());
}

TEST_F(WindowFrameCaptureTest, nothingIsStoredForAGoneWindowOrAnUnchangedRecord) {
    reconciler->freshFrame = std::nullopt;
    notify(first);
    advance(0.3);
    EXPECT_THAT(reconciler->reads, ElementsAre(first.id));

    // A frame the store refuses changes no record, so no save is asked for.
    reconciler->freshFrame = Rect{0, 0, 0, 0};
    notify(first);
    advance(0.3);
    EXPECT_THAT(reconciler->reads, ElementsAre(first.id, first.id));
    EXPECT_THAT(persistence->calls, IsEmpty());
}

// Something that makes a capture of `first` stale.
struct Disturbance {
    const char* name;
    // Gets the controller and the store as arguments because the fixture's own members are
    // protected. The fixture itself is there for the one entry that needs a helper.
    std::function<void(WindowFrameCaptureTest&, WindowFrameCaptureController&, ProjectStore&)> apply;
};

// The two points at which a capture is suspended and can go stale.
enum class Phase { waitingForDelay, waitingForDescriptor };

void PrintTo(const Disturbance& disturbance, std::ostream* out) {
    *out << disturbance.name;
}
void PrintTo(Phase phase, std::ostream* out) {
    *out << (phase == Phase::waitingForDelay ? "waiting for the delay" : "waiting for the descriptor");
}

class StaleCaptureTest : public WindowFrameCaptureTest,
                         public ::testing::WithParamInterface<std::tuple<Disturbance, Phase>> {
public:
    // Leaves the same window bound to a different record. The other window is unbound first to
    // free its record, so a check that the window is still bound would pass, and only comparing
    // the record shows that the capture is out of date.
    void rebindFirstToAnotherRecord() {
        const WindowDescriptor other = addWindow(121, 8);
        const WindowRecordID otherRecord = store.recordID(other.id).value();
        store.unbindWindow(other.id);
        store.unbindWindow(first.id);
        ASSERT_TRUE(store.bindWindow(first.id, otherRecord).hasValue());
    }
};

TEST_P(StaleCaptureTest, storesNothing) {
    const auto& [disturbance, phase] = GetParam();
    // Reads are held in the second phase alone. In the first, a capture that wrongly lived on
    // would get its answer at once and store it.
    reconciler->hold = phase == Phase::waitingForDescriptor;
    notify(first);
    // 0.1 seconds stops inside the delay; 0.3 ends it and starts the read, which is then held. The
    // assertion below makes sure the phase meant was really reached.
    advance(phase == Phase::waitingForDescriptor ? 0.3 : 0.1);
    ASSERT_EQ(reconciler->heldReads.size(), phase == Phase::waitingForDescriptor ? 1u : 0u);

    disturbance.apply(*this, *capture, store);
    // Passes the full delay and then answers held reads, so a capture still alive in either phase
    // would have finished by the checks.
    advance(1);
    releaseReads();

    EXPECT_FALSE(storedFreshFrame(first));
    EXPECT_THAT(persistence->calls, IsEmpty());
}

const Disturbance disturbances[] = {
    {"cancelCapture",
     [](auto&, auto& capture, auto&) {
         // The same identifier the fixture's constructor gives to first, written out because that
         // member is protected.
         capture.cancelCapture(WindowIdentifier{120, 7});
     }},
    {"discardCaptures", [](auto&, auto& capture, auto&) { capture.discardCaptures(120); }},
    {"cancelAll", [](auto&, auto& capture, auto&) { capture.cancelAll(); }},
    {"displayChange",
     [](auto&, auto&, ProjectStore& store) {
         // Geometry is running again when the capture goes on, so looking at the present state is
         // not enough: the pause itself must have made the capture stale.
         store.pauseGeometry();
         store.resumeGeometry();
     }},
    {"geometryPaused", [](auto&, auto&, ProjectStore& store) { store.pauseGeometry(); }},
    {"systemFrameWrite",
     [](auto&, auto&, ProjectStore& store) {
         // The result is not needed; it is enough that the system has begun a write of its own to
         // this window.
         static_cast<void>(
             store.beginExpectedFrameWrite(WindowIdentifier{120, 7}, CodableFrame{0, 0, 500, 400}));
     }},
    {"reboundToAnotherRecord",
     [](WindowFrameCaptureTest& test, auto&, auto&) {
         // The cast holds because this table is used by StaleCaptureTest alone.
         static_cast<StaleCaptureTest&>(test).rebindFirstToAnotherRecord();
     }},
};

// Seven disturbances at two phases give fourteen tests.
INSTANTIATE_TEST_SUITE_P(Disturbances, StaleCaptureTest,
                         ::testing::Combine(::testing::ValuesIn(disturbances),
                                            ::testing::Values(Phase::waitingForDelay,
                                                              Phase::waitingForDescriptor)),
                         [](const auto& info) {
                             // GoogleTest needs unique names without spaces, so the disturbance
                             // name is joined to the phase by an underscore, as in
                             // cancelAll_duringTheRead.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Phase::waitingForDelay ? "_beforeTheDelayEnds"
                                                                                       : "_duringTheRead");
                         });

TEST_F(WindowFrameCaptureTest, afterCancelAllLaterNotificationsAreCapturedNormally) {
    reconciler->hold = true;
    notify(first);
    advance(0.3);
    capture->cancelAll();
    reconciler->hold = false;
    // The held read now gets its answer, but its capture was cancelled and must not save it.
    releaseReads();
    EXPECT_THAT(persistence->calls, IsEmpty());

    notify(first);
    advance(0.3);
    EXPECT_TRUE(storedFreshFrame(first));
    EXPECT_THAT(persistence->calls, ElementsAre("frame"));
}

TEST_F(WindowFrameCaptureTest, aNewerNotificationDuringTheReadSupersedesTheRunningCapture) {
    reconciler->hold = true;
    notify(first);
    advance(0.3);
    // Arrives while the first read is held, so it makes that capture out of date and starts a
    // delay of its own.
    notify(first);
    reconciler->hold = false;
    releaseReads();
    EXPECT_THAT(persistence->calls, IsEmpty());

    // The second capture runs after its own 0.3 seconds. Two reads but one save show that the
    // first answer was dropped.
    advance(0.3);
    EXPECT_THAT(reconciler->reads, ElementsAre(first.id, first.id));
    EXPECT_THAT(persistence->calls, ElementsAre("frame"));
}

TEST_F(WindowFrameCaptureTest, discardCapturesLeavesOtherProcessesWaiting) {
    const WindowDescriptor other = addWindow(300, 3);
    notify(first);
    notify(other);
    // Discards by process: the capture of process 120 goes, while that of process 300 waits out
    // its delay.
    capture->discardCaptures(120);
    advance(0.3);

    EXPECT_THAT(reconciler->reads, ElementsAre(other.id));
    EXPECT_TRUE(storedFreshFrame(other));
}

// Notified as (300, 1), (120, 7), (120, 2) and read as (120, 2), (120, 7), (300, 1): the order
// follows the process and then the second part, not the time of arrival.
TEST_F(WindowFrameCaptureTest, flushRunsWaitingCapturesInWindowOrderThenFlushesTheSaves) {
    const WindowDescriptor later = addWindow(300, 1);
    const WindowDescriptor sameProcess = addWindow(120, 2);
    notify(later);
    notify(first);
    notify(sameProcess);
    // Well short of 0.3 seconds, so the three captures are still waiting when the flush begins.
    advance(0.1);

    runTask(executor, capture->flushPendingCaptures());
    EXPECT_THAT(reconciler->reads, ElementsAre(sameProcess.id, first.id, later.id));
    // Guards the call to back below, which needs a non-empty list. The flush has to come last, or
    // the frames just captured would not be covered by it.
    ASSERT_FALSE(persistence->calls.empty());
    EXPECT_EQ(persistence->calls.back(), "flush");

    // The flushed captures do not run again when their delays would have ended.
    advance(1);
    EXPECT_EQ(reconciler->reads.size(), 3u);
}

TEST_F(WindowFrameCaptureTest, flushWithNothingWaitingStillFlushesTheSaves) {
    runTask(executor, capture->flushPendingCaptures());
    EXPECT_THAT(persistence->calls, ElementsAre("flush"));
}

TEST_F(WindowFrameCaptureTest, nothingRunsOnceTheControllerOrTheReconcilerIsGone) {
    notify(first);
    // The waiting delay must not keep the controller alive, or the capture would still run.
    capture.reset();
    advance(1);
    EXPECT_THAT(reconciler->reads, IsEmpty());

    capture = WindowFrameCaptureController::create(store, mutations, reconciler, {executor, clock, uuids});
    notify(first);
    // The controller must not keep the reconciler alive either. Its list of reads is gone with it,
    // so the store and the saves are checked instead.
    reconciler.reset();
    advance(1);
    EXPECT_FALSE(storedFreshFrame(first));
    EXPECT_THAT(persistence->calls, IsEmpty());
}

}  // namespace
}  // namespace quorvane
