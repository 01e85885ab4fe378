/*
 * Drives the layout drag controller through whole mouse gestures with simulated input, a manual
 * executor and a virtual clock, so delays are exact and no test waits in real time. The fixture
 * plugs its own callbacks into the controller: a press asks for a drag, pointer moves ask for a
 * preview, and a release leads to a completed drop or, after a cancelled move, to a restore. The
 * callbacks record what they were asked or return an answer the test has set beforehand. Virtual
 * time passes only inside advance(), so a test has to call it after an input event before it looks
 * at a delayed result.
 */
#include "layout/WindowLayoutDragController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "layout/LayoutTestSupport.h"
#include "platform/HandlerList.h"
#include "platform/sim/SimGlobalInput.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using layout_test::record;
using layout_test::window;

// Remembers what it was asked to show.
class RecordingPresenter final : public WindowSnapPreviewPresenting {
public:
    // The pointer is kept beside the preview, because a test checks that the newest point is shown
    // even while the target stays the same.
    void show(const WindowSnapPreview& preview, Point pointer) override {
        shown.emplace_back(preview, pointer);
    }
    void hide() override { ++hides; }

    // Tests compare its size before and after a step, or clear it first, to tell whether a preview
    // appeared in between.
    std::vector<std::pair<WindowSnapPreview, Point>> shown;
    int hides = 0;
};

// Lets a test announce sleep by calling the handler list that the controller subscribed to.
class ScriptedSleep final : public SystemSleepObserving {
public:
    EventSubscription observeSleep(Handler handler) override { return handlers.add(std::move(handler)); }
    HandlerList<SystemSleepEvent> handlers;
};

// Two tiles side by side, 500 × 800 each; the press lands on the left one (window 1) at (100, 10).
WindowLayoutDrag twoTileDrag() {
    WindowLayoutDrag drag;
    const LayoutPlacement left{record(1), window(1), Rect(0, 0, 500, 800)};
    const LayoutPlacement right{record(2), window(2), Rect(500, 0, 500, 800)};
    DisplayLayoutPlan plan;
    plan.display = {1, Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800), std::nullopt};
    plan.placements = {left, right};
    drag.displayPlans = {plan};
    drag.displays = {plan.display};
    drag.source = left;
    // The same plan serves as the drag's display and as the one entry of its display plans, so
    // both agree on the placements.
    drag.display = plan;
    drag.startPoint = {100, 10};
    drag.initialFrames = {{window(1), left.frame}, {window(2), right.frame}};
    return drag;
}

// The preview of a pointer: the half of the screen under it is the target.
WindowSnapPreview previewAt(Point pointer) {
    WindowSnapPreview preview;
    preview.frames = {Rect(0, 0, 500, 800), Rect(500, 0, 500, 800)};
    preview.displayFrame = Rect(0, 0, 1000, 800);
    // The split at x = 500 belongs to the right half: 499.9 targets the left tile, 500 the right
    // one.
    preview.targetFrame = pointer.x < 500 ? Rect(0, 0, 500, 800) : Rect(500, 0, 500, 800);
    return preview;
}

class WindowLayoutDragControllerTest : public ::testing::Test {
protected:
    // Callbacks and the preview surface are in place before start(), so the first event already
    // finds them.
    void SetUp() override {
        controller = WindowLayoutDragController::create(32ms, {&main, &clock});
        // The one simulated input fills two of the three source slots, so a test sends mouse and
        // key events through the same object.
        controller->setEventSources({&input, &input, &sleep});
        // Returning no drag refuses the press. Otherwise the drag starts at the actual press
        // location instead of the fixed (100, 10).
        controller->begin = [this](Point location) -> std::optional<WindowLayoutDrag> {
            ++begins;
            if (!acceptsPress) return std::nullopt;
            WindowLayoutDrag drag = twoTileDrag();
            drag.startPoint = location;
            return drag;
        };
        controller->preview = [this](WindowLayoutDrag,
                                     Point point) -> Task<std::optional<WindowSnapPreview>> {
            // Recorded before the wait, so the stored time is the start of the request and the gap
            // between two requests can be measured. After the wait the coroutine uses only its own
            // copy of the point and none of the lambda's captures.
            requests.push_back({point, elapsed});
            if (previewDelay > 0ms) co_await clock.sleep(previewDelay);
            co_return previewAt(point);
        };
        controller->previewIsCurrent = [this](const WindowLayoutDrag&) { return dragIsCurrent; };
        controller->complete = [this](WindowLayoutDrag drag, Point location) -> Task<void> {
            completions.push_back({drag.source.windowID, location});
            co_return;
        };
        // This is the read-back that tells whether the dragged window left its frame when no move
        // of it was observed. Counting the questions lets a test prove that an observed move skips
        // it.
        controller->sourceMoved = [this](WindowLayoutDrag) -> Task<bool> {
            ++sourceMovedQuestions;
            co_return sourceMovedAnswer;
        };
        controller->restoreAfterCancelledMove = [this] { ++restores; };
        controller->previewSurface = presenter;
        controller->start();
    }
    // Stops first and then lets 100 virtual milliseconds pass, longer than the 32 ms release delay
    // and the 50 ms preview, so waits still under way can run out while the fixture's members
    // exist.
    void TearDown() override {
        controller->stop();
        advance(100ms);
    }

    // Drains the executor once before time moves, so work queued by an input event can register
    // its sleep at the current time. Time then goes on in 1 ms steps with a drain after each, so a
    // task that sleeps again is timed from the millisecond it ran at. A single large jump would
    // blur those times.
    void advance(std::chrono::milliseconds span) {
        main.runUntilIdle();
        for (auto step = 0ms; step < span; ++step) {
            clock.advance(1ms);
            ++elapsed;
            main.runUntilIdle();
        }
    }

    // A press at (100, 10) on window 1, a drag to `to` and the release there.
    void dragAndRelease(Point to) {
        input.leftDown({100, 10});
        input.leftDragged(to);
        advance(5ms);
        // The release delay starts here and not at the drag, and it is still to run on return, so
        // the caller decides how far to advance.
        input.leftUp(to);
    }

    struct Request {
        Point point;
        // The value of elapsed when the request began, in virtual milliseconds.
        int at;
    };
    struct Completion {
        WindowIdentifier source;
        Point location;
    };

    // The controller is given the addresses of these objects. They are declared before it, and
    // members are destroyed in reverse order, so they outlive the fixture's reference to it.
    ManualExecutor main;
    VirtualClock clock;
    SimGlobalInput input;
    ScriptedSleep sleep;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<WindowLayoutDragController> controller;
    // The callbacks read these settings at the time of the call, so a test may change them in the
    // middle of a drag.
    bool acceptsPress = true;
    bool dragIsCurrent = true;
    bool sourceMovedAnswer = true;
    std::chrono::milliseconds previewDelay = 0ms;
    int elapsed = 0;
    int begins = 0;
    int sourceMovedQuestions = 0;
    int restores = 0;
    std::vector<Request> requests;
    std::vector<Completion> completions;
};

TEST_F(WindowLayoutDragControllerTest, AReleasedDragCompletesAfterTheReleaseDelay) {
    controller->windowGeometryChanged(window(1), false);  // no drag yet: ignored
    dragAndRelease({700, 400});
    // One millisecond short of the delay, so the single step further down proves the limit
    // exactly: nothing at 31 ms, one completion at 32.
    advance(31ms);
    EXPECT_TRUE(completions.empty()) << "the release waits 32 ms";
    // A window-moved observation during the wait still names the dragged window.
    controller->windowGeometryChanged(window(1), false);
    advance(1ms);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].source, window(1));
    EXPECT_EQ(completions[0].location, (Point{700, 400}));
    EXPECT_EQ(sourceMovedQuestions, 0) << "an observed move needs no read-back";
    EXPECT_FALSE(controller->pending());
}

TEST_F(WindowLayoutDragControllerTest, ReleasesThatMustNotCompleteAreDropped) {
    struct Case {
        const char* name;
        bool acceptsPress;
        Point release;
        bool sourceMoved;
        int questions;
    };
    // The release at (100.5, 10.5) is 0.5 points from the press on each axis, about 0.71 in a
    // straight line, so it counts as a click and the window is not even asked about. In the last
    // case the pointer travels far enough, and the one read-back answers that the window stayed.
    const Case cases[] = {
        {"the press starts no drag", false, {700, 400}, true, 0},
        {"the pointer moved under a point", true, {100.5, 10.5}, true, 0},
        {"the window never left its frame", true, {700, 400}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        acceptsPress = c.acceptsPress;
        sourceMovedAnswer = c.sourceMoved;
        sourceMovedQuestions = 0;
        input.leftDown({100, 10});
        input.leftUp(c.release);
        advance(100ms);
        EXPECT_TRUE(completions.empty());
        EXPECT_EQ(sourceMovedQuestions, c.questions);
    }
    // The same controller has just dropped three releases, and a normal drag must still complete
    // after them.
    acceptsPress = true;
    sourceMovedAnswer = true;
    dragAndRelease({700, 400});
    advance(40ms);
    EXPECT_EQ(completions.size(), 1u) << "the read-back confirms an unobserved move";
}

TEST_F(WindowLayoutDragControllerTest, EscapeAfterAnObservedMoveRestoresOnceAtTheRelease) {
    input.leftDown({100, 10});
    input.leftDragged({300, 200});
    controller->windowGeometryChanged(window(1), false);
    // The first argument tells whether the key is Escape.
    input.keyDown(false);
    EXPECT_TRUE(controller->pending()) << "only Escape cancels";
    input.keyDown(true);
    // Escape ends the drag at once. What remains is the note that a moved window has to be put
    // back at the release.
    EXPECT_TRUE(controller->cancelledMoveAwaitingRelease());
    EXPECT_FALSE(controller->pending());
    advance(10ms);
    EXPECT_EQ(restores, 0) << "nothing is put back while the button is down";
    input.leftUp({300, 200});
    advance(100ms);
    EXPECT_EQ(restores, 1);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(sourceMovedQuestions, 0);
}

// Without an observed move the controller cannot tell whether the window left its frame, so it
// asks at the release. A yes gives one restore, a no gives none, and neither completes a drop.
TEST_F(WindowLayoutDragControllerTest, ACancelledUnobservedDragAsksWhetherTheWindowMovedAtTheRelease) {
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved);
        restores = 0;
        sourceMovedAnswer = moved;
        input.leftDown({100, 10});
        input.leftDragged({300, 200});
        input.keyDown(true);
        EXPECT_TRUE(controller->hasCancelledDrag());
        input.leftUp({300, 200});
        advance(100ms);
        EXPECT_EQ(restores, moved ? 1 : 0);
        EXPECT_TRUE(completions.empty());
    }
}

TEST_F(WindowLayoutDragControllerTest, ANewPressDuringTheReleaseDelayCancelsTheDrop) {
    dragAndRelease({700, 400});
    advance(10ms);
    // The second press is refused, so it starts no drag of its own. It must still end the waiting
    // drop, which has 22 of its 32 ms left.
    acceptsPress = false;
    input.leftDown({50, 50});
    advance(100ms);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(restores, 0) << "a reset after the release remembers nothing";
}

TEST_F(WindowLayoutDragControllerTest, EveryCancellationEndsTheDrag) {
    struct Case {
        const char* name;
        std::function<void()> cancel;
    };
    // Window 2 is not the dragged window but has a place in the drag, so destroying it ends the
    // drag as well.
    const Case cases[] = {
        {"a click in one of our windows",
         [this] {
             input.leftDown({10, 10}, true);
         }},
        {"Escape in one of our windows", [this] { input.keyDown(true, true); }},
        {"a desktop switch", [this] { input.switchDesktop(); }},
        {"sleep", [this] { sleep.handlers.call(SystemSleepEvent::willSleep); }},
        {"a destroyed window of the drag", [this] { controller->windowDestroyed(window(2)); }},
        {"a drag that no longer matches the workspace",
         [this] {
             // The flag has an effect only once the controller asks for it, and the pointer move
             // that follows makes it ask.
             dragIsCurrent = false;
             input.leftDragged({320, 220});
         }},
        {"the drag controller stopping", [this] { controller->stop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dragIsCurrent = true;
        // The last case leaves the controller stopped, while after the others it still runs, where
        // another start adds no subscription.
        controller->start();
        input.leftDown({100, 10});
        input.leftDragged({300, 200});
        advance(1ms);
        ASSERT_TRUE(controller->pending());
        c.cancel();
        EXPECT_FALSE(controller->pending());
        EXPECT_FALSE(controller->isMouseDown());
        // Started again before the release, so that the controller hears it. Otherwise the case
        // that stops the controller would pass merely because nobody listens.
        controller->start();
        dragIsCurrent = true;
        input.leftUp({300, 200});
        advance(100ms);
        EXPECT_TRUE(completions.empty());
    }
    // Destroying a window that takes no part leaves the drag alone.
    input.leftDown({100, 10});
    controller->windowDestroyed(window(9));
    EXPECT_TRUE(controller->pending());
}

// The board takes a layout drag over as the presenter does: hide the preview, keep the button down,
// suspend. Each way the board ends it must leave the next layout drag with its preview.
TEST_F(WindowLayoutDragControllerTest, ADragTheBoardTookOverHandsBackOnceAndTheNextDragPreviews) {
    struct Case {
        const char* name;
        std::function<void()> end;
        int restores;
    };
    const Case cases[] = {
        {"a drop onto the board",
         [this] {
             input.leftUp({500, 5});
             controller->reset();
         },
         0},
        {"the board's reset before the controller sees the release",
         [this] {
             controller->reset();
             input.leftUp({500, 5});
         },
         0},
        {"Escape, handed back as a cancelled move",
         [this] {
             input.keyDown(true);
             // Read before the reset, which ends the drag. The flag set afterwards makes the
             // release put the window back once, while the cases with a plain reset expect no
             // restore.
             const bool hadDrag = controller->pending().has_value();
             controller->reset();
             if (hadDrag) controller->setCancelledMoveAwaitingRelease(true);
             input.leftUp({500, 5});
         },
         1},
        {"a desktop switch, handed back by the board",
         [this] {
             input.switchDesktop();
             EXPECT_TRUE(controller->isSuspended()) << "the board's cancel hands it back, not the switch";
             controller->reset();
             input.leftUp({500, 5});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restores = 0;
        completions.clear();
        input.leftDown({100, 10});
        input.leftDragged({300, 200});
        // The observed move gives the Escape case something to put back.
        controller->windowGeometryChanged(window(1), false);
        advance(5ms);
        ASSERT_FALSE(presenter->shown.empty());
        controller->hidePreview();
        controller->setMouseDown(true);
        controller->setSuspended(true);
        // Counted after the hand-over, so previews shown earlier in the drag do not matter.
        const auto shownBefore = presenter->shown.size();
        input.leftDragged({500, 5});
        advance(5ms);
        EXPECT_EQ(presenter->shown.size(), shownBefore) << "no preview while the board holds the drag";
        c.end();
        advance(100ms);
        EXPECT_FALSE(controller->isSuspended());
        EXPECT_TRUE(completions.empty()) << "the layout drop never runs beside the board's";
        EXPECT_EQ(restores, c.restores);

        // Cleared so that a preview found below can only come from the new drag. The completions
        // were cleared at the start of the round and stayed empty, so the one expected below is
        // the new drag's too.
        presenter->shown.clear();
        dragAndRelease({700, 400});
        advance(100ms);
        EXPECT_FALSE(presenter->shown.empty()) << "the next layout drag shows its preview";
        EXPECT_EQ(completions.size(), 1u);
    }
    // Leaving the board resumes the same drag's preview.
    input.leftDown({100, 10});
    input.leftDragged({300, 200});
    controller->hidePreview();
    controller->setMouseDown(true);
    controller->setSuspended(true);
    presenter->shown.clear();
    controller->setSuspended(false);
    controller->pointerMoved({700, 400});
    advance(5ms);
    EXPECT_FALSE(presenter->shown.empty());
}

TEST_F(WindowLayoutDragControllerTest, OnlyAnUnmovedDragMayBeTakenOverByAnotherWindowsMove) {
    input.leftDown({100, 10});
    // The second argument marks a resize.
    controller->windowGeometryChanged(window(2), true);
    EXPECT_FALSE(controller->didMove()) << "a resize never selects the source";
    // Window 2's initial frame does not hold the press point: it cannot become the source.
    controller->windowGeometryChanged(window(2), false);
    EXPECT_FALSE(controller->windowMoved());
    // Window 1 covers x from 0 to 500 and so holds the press at (100, 10), while window 2 begins
    // at x = 500.
    controller->windowGeometryChanged(window(1), false);
    EXPECT_TRUE(controller->didMove());
    EXPECT_TRUE(controller->windowMoved());
    EXPECT_EQ(controller->pending()->source.windowID, window(1));
}

TEST_F(WindowLayoutDragControllerTest, At120HzWithASlowPreviewOneRequestRunsAtATimeForTheNewestPoint) {
    // Longer than six pointer steps (6 × 8 = 48 ms), so several moves pile up during one request
    // and have to collapse into the newest.
    previewDelay = 50ms;
    input.leftDown({100, 10});
    // The pointer crosses into the right half at 8 ms steps (about 120 Hz) for 200 ms.
    const auto xAt = [](int step) { return std::min(100.0 + 60 * step, 990.0); };
    for (int step = 1; step <= 25; ++step) {
        input.leftDragged({xAt(step), 400});
        advance(8ms);
    }
    ASSERT_GE(requests.size(), 2u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        // The next request never starts before the previous answer, 50 ms later.
        EXPECT_GE(requests[i].at - requests[i - 1].at, 50);
    }
    // The first answer (left half) finds a newer point in the right half: another target, so the next
    // request for the newest point starts 16 ms after it.
    EXPECT_LT(requests[0].point.x, 500);
    EXPECT_EQ(requests[1].at - requests[0].at, 50 + 16);
    EXPECT_GE(requests[1].point.x, 500);
    // Later answers select the same target (the right half) at the newest point: shown without asking.
    const std::size_t count = requests.size();
    advance(200ms);
    EXPECT_EQ(requests.size(), count);
    ASSERT_FALSE(presenter->shown.empty());
    EXPECT_EQ(presenter->shown.back().first.targetFrame, (Rect(500, 0, 500, 800)));
    EXPECT_EQ(presenter->shown.back().second, (Point{xAt(25), 400}));
}

TEST_F(WindowLayoutDragControllerTest, ALateAnswerIsDroppedOnceThePreviewIsHidden) {
    previewDelay = 50ms;
    input.leftDown({100, 10});
    input.leftDragged({300, 400});
    // 20 ms into a 50 ms answer, so the request is out but not answered when the preview is
    // hidden.
    advance(20ms);
    ASSERT_EQ(requests.size(), 1u);
    controller->hidePreview();
    const std::size_t shows = presenter->shown.size();
    advance(100ms);
    EXPECT_EQ(presenter->shown.size(), shows);
    EXPECT_FALSE(controller->presentedPreview());
}

TEST_F(WindowLayoutDragControllerTest, StartingTwiceSubscribesOnceAndStopReleasesTheSubscriptions) {
    // SetUp has already started the controller, so this is the second start.
    controller->start();
    EXPECT_EQ(input.subscriptionCount(), 1u);
    EXPECT_EQ(input.keySubscriptionCount(), 1u);
    controller->stop();
    EXPECT_EQ(input.subscriptionCount(), 0u);
    EXPECT_EQ(input.keySubscriptionCount(), 0u) << "key presses are not watched once stopped";
    controller->start();
    EXPECT_EQ(input.subscriptionCount(), 1u);
}

TEST_F(WindowLayoutDragControllerTest, TasksHoldTheControllerWeakly) {
    previewDelay = 50ms;
    input.leftDown({100, 10});
    input.leftDragged({300, 400});
    advance(10ms);
    input.leftUp({300, 400});
    std::weak_ptr<WindowLayoutDragController> weak = controller;
    // Drops the fixture's reference while the release delay is still to run and the slow preview
    // may be unanswered. If a task held a strong reference, the weak pointer would not expire
    // here.
    controller.reset();
    EXPECT_TRUE(weak.expired());
    advance(100ms);
    EXPECT_TRUE(completions.empty());
    // TearDown calls stop() through this pointer, so the test has to leave a controller in place.
    controller = WindowLayoutDragController::create(32ms, {&main, &clock});
}

}  // namespace
}  // namespace quorvane
