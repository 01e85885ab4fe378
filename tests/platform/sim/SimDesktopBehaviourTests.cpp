/*
 * Pins down how the simulated desktop behaves, so that tests built on it can rely on its limits,
 * delays, focus modes, scripted faults and call log. The tests act through the accessibility
 * client or directly on the desktop, then run the main executor or advance the virtual clock
 * before they check what was announced. Hooks, scripted results and held calls are set up before
 * the call they are meant for. Two tests use real threads, to show that a held call blocks nobody
 * else and that concurrent calls stay consistent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "async/GeometryWriteLease.h"
#include "platform/sim/SimDesktopFixture.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
namespace attr = ax::attribute;
namespace note = ax::notification;

// A size write reports success even when the window lands on another size or ignores the write, so
// only reading the size back tells where it ended up.
TEST_F(SimDesktopTest, SizeWritesFollowTheApplicationsLimits) {
    struct Case {
        const char* name;
        SimWindow window;
        Size written;
        Size landed;
    };
    // Steps count from the minimum and round down. Width 455 is 355 above the minimum of 100,
    // which holds 35 whole steps of 10 and gives 450; height 333 is 233 above it, which holds 11
    // steps of 20 and gives 320. The refused case stays at the default 800 by 600.
    const std::vector<Case> cases{
        {"free", {}, {500, 400}, {500, 400}},
        {"below the minimum", {.minimumSize = {300, 200}}, {100, 100}, {300, 200}},
        {"above the maximum", {.maximumSize = {600, 500}}, {900, 900}, {600, 500}},
        {"ten points narrower at most", {.maximumSize = {490, 1000}}, {500, 400}, {490, 400}},
        {"in steps from the minimum",
         {.minimumSize = {100, 100}, .sizeStep = {10, 20}},
         {455, 333},
         {450, 320}},
        {"refused", {.behaviour = {.ignoresResizes = true}}, {500, 400}, {800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = desktop.addApplication().addWindow(c.window);
        const auto window = app.window(0);
        const auto observer = observe(app.pid());
        ASSERT_EQ(observer->addNotification(window, note::resized), AXError::success);
        // The list belongs to the fixture and still holds the previous case's delivery.
        deliveries.clear();

        EXPECT_EQ(ax.setAttribute(window, attr::size, c.written), AXError::success);
        main.runUntilIdle();
        EXPECT_EQ(ax.copyAttribute(window, attr::size), AttributeRead::of(c.landed));
        // Only a real change is announced.
        EXPECT_EQ(deliveries.size(), c.landed == c.window.frame.size ? 0u : 1u);
    }
}

// A delayed write is accepted at once, but the old value is read and nothing is announced until
// the delay has passed. Value and notification then change together.
TEST_F(SimDesktopTest, LateWritesLandAfterTheirDelay) {
    struct Case {
        std::string_view attribute;
        SimWindowBehaviour behaviour;
        AccessibilityValue written;
        AccessibilityValue before;
        std::string_view notification;
    };
    // The values before the write are those of a default window: at (100, 100), 800 by 600, not
    // minimised.
    const std::vector<Case> cases{
        {attr::position, {.moveDelay = 200ms}, Point{5, 6}, Point{100, 100}, note::moved},
        {attr::size, {.resizeDelay = 200ms}, Size{300, 300}, Size{800, 600}, note::resized},
        {attr::minimized, {.minimizeDelay = 200ms}, true, false, note::windowMiniaturized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        const auto app = desktop.addApplication().addWindow({.behaviour = c.behaviour});
        const auto window = app.window(0);
        const auto observer = observe(app.pid());
        ASSERT_EQ(observer->addNotification(window, c.notification), AXError::success);

        EXPECT_EQ(ax.setAttribute(window, c.attribute, c.written), AXError::success);
        // One millisecond short of the delay and then exactly on it, so a write that lands early
        // or late by a single millisecond is caught.
        advance(199ms);
        EXPECT_EQ(ax.copyAttribute(window, c.attribute), AttributeRead::of(c.before));
        EXPECT_TRUE(deliveries.empty());
        advance(1ms);
        EXPECT_EQ(ax.copyAttribute(window, c.attribute), AttributeRead::of(c.written));
        EXPECT_EQ(deliveries, (std::vector<Delivery>{{window, std::string(c.notification)}}));
        deliveries.clear();
    }
}

TEST_F(SimDesktopTest, FocusModesDifferInWhatMovesTheActivationAndWhatIsMarked) {
    // (frontmost pid, self-caused) of each activation announced.
    using Activation = std::pair<std::int32_t, bool>;
    for (const SimFocusMode mode : {SimFocusMode::application, SimFocusMode::x11}) {
        const bool x11 = mode == SimFocusMode::x11;
        SCOPED_TRACE(x11 ? "x11" : "application");
        // Each mode gets a new desktop on the fixture's executor and clock, so no window or
        // activation carries over from the mode before.
        SimDesktop world{main, clock};
        world.setFocusMode(mode);
        const auto notes = world.addApplication({.name = "Notes"}).addWindow();
        const auto sketch =
            world.addApplication({.name = "Sketch"}).addWindow({.behaviour = {.minimizeDelay = 100ms}});
        std::vector<Activation> activations;
        const EventSubscription subscription =
            world.applications().subscribe([&](const ApplicationEvent& event) {
                if (event.kind == ApplicationEventKind::activated)
                    activations.emplace_back(event.application.processIdentifier, event.selfCaused);
            });
        // The first call stands for the user and is unmarked in both modes. The second is the
        // system's own request, whose activation is marked as self-caused only under X11.
        world.activateApplication(sketch.pid());
        EXPECT_TRUE(world.applications().activate(notes.pid()));
        main.runUntilIdle();
        EXPECT_EQ(activations, (std::vector<Activation>{{sketch.pid(), false}, {notes.pid(), x11}}));

        // A late minimise of the active window hands the activation on only under X11, once it lands.
        activations.clear();
        world.focusWindow(sketch.window(0));
        world.activateApplication(sketch.pid());
        main.runUntilIdle();
        // "Sketch" has to be the active application before it is minimised. The events of getting
        // there are run and dropped, so that what follows comes from the minimise alone.
        activations.clear();
        ASSERT_EQ(world.accessibility().setAttribute(sketch.window(0), attr::minimized, true),
                  AXError::success);
        advance(99ms);
        EXPECT_TRUE(activations.empty());
        advance(1ms);
        const std::vector<Activation> handedOn{{notes.pid(), true}};
        EXPECT_EQ(activations, x11 ? handedOn : std::vector<Activation>{});
        EXPECT_EQ(world.frontmostPid(), x11 ? notes.pid() : sketch.pid());

        // The user's restore activates only under X11, unmarked.
        activations.clear();
        // setMinimized acts on the desktop directly and needs no clock advance, unlike the delayed
        // write through the accessibility client above.
        world.setMinimized(sketch.window(0), false);
        main.runUntilIdle();
        const std::vector<Activation> restored{{sketch.pid(), false}};
        EXPECT_EQ(activations, x11 ? restored : std::vector<Activation>{});

        // Focusing the window its application has focused already changes the active window only under
        // X11, which announces it as the window's focus.
        auto created = world.accessibility().createObserver(
            notes.pid(), [&](const AccessibilityElement& element, std::string_view name) {
                deliveries.emplace_back(element, std::string(name));
            });
        ASSERT_EQ(created.observer->addNotification(AccessibilityElement::application(notes.pid()),
                                                    note::focusedWindowChanged),
                  AXError::success);
        // Both modes share the fixture's list, so it is emptied before the focus change that is
        // being checked.
        deliveries.clear();
        world.focusWindow(notes.window(0));
        main.runUntilIdle();
        const std::vector<Delivery> focused{{notes.window(0), std::string(note::focusedWindowChanged)}};
        EXPECT_EQ(deliveries, x11 ? focused : std::vector<Delivery>{});

        // The system's restore activates under neither: the window in front keeps the activation.
        world.setMinimized(sketch.window(0), true);
        main.runUntilIdle();
        // The process in front is remembered rather than named, because the two modes can have
        // different ones at this point.
        const std::int32_t front = world.frontmostPid().value_or(0);
        activations.clear();
        ASSERT_EQ(world.accessibility().setAttribute(sketch.window(0), attr::minimized, false),
                  AXError::success);
        // The restore has to land before a missing activation proves anything; reading the
        // attribute back as false shows that it did.
        advance(100ms);
        EXPECT_EQ(world.accessibility().copyAttribute(sketch.window(0), attr::minimized),
                  AttributeRead::of(false));
        EXPECT_TRUE(activations.empty());
        EXPECT_EQ(world.frontmostPid().value_or(0), front);
    }
}

TEST_F(SimDesktopTest, ALateMoveOfAWindowThatClosedMeanwhileIsDropped) {
    const auto app = desktop.addApplication().addWindow({.behaviour = {.moveDelay = 100ms}});
    ASSERT_EQ(ax.setAttribute(app.window(0), attr::position, Point{1, 2}), AXError::success);
    // The move is accepted but still waiting when its window goes. Advancing a full second takes
    // the clock well past the 100 ms at which it was due.
    desktop.destroyWindow(app.window(0));
    advance(1s);
    EXPECT_FALSE(desktop.window(app.window(0)).has_value());
}

// A matcher limits only the fields it sets: one with just a pid hits every call to that
// application, one with just a kind hits that kind on any window. Leaving the count empty makes
// the failure permanent, while 1 spends it on the first match.
TEST_F(SimDesktopTest, ScriptedFailuresHitOnlyTheCallsTheyName) {
    const auto app = desktop.addApplication().addWindow({.title = "Draft"}).addWindow({.title = "Other"});
    const auto window = app.window(0);
    const auto other = app.window(1);
    const auto bystander = desktop.addApplication().addWindow({.title = "Photo"}).window(0);
    using Call = std::function<AXError()>;
    const Call readTitle = [&] { return ax.copyAttribute(window, attr::title).error; };
    const Call readOtherTitle = [&] { return ax.copyAttribute(other, attr::title).error; };
    const Call readRole = [&] { return ax.copyAttribute(window, attr::role).error; };
    const Call writePosition = [&] { return ax.setAttribute(window, attr::position, Point{1, 1}); };
    const Call readPosition = [&] { return ax.copyAttribute(window, attr::position).error; };
    const Call readBystander = [&] { return ax.copyAttribute(bystander, attr::title).error; };
    const Call multiRead = [&] { return ax.copyAttributes(window, {attr::title, attr::minimized}).error; };
    // Results come back in the order of the names asked for, so entry 1 is the minimized
    // attribute. A failure scripted for that name shows up in the entry, while the call as a whole
    // still succeeds.
    const Call multiReadSecondEntry = [&] {
        return ax.copyAttributes(window, {attr::title, attr::minimized}).values.at(1).error;
    };

    struct Case {
        const char* name;
        SimCallMatcher matcher;
        AXError code;
        std::optional<int> times;
        std::vector<std::pair<Call, AXError>> calls;
    };
    const std::vector<Case> cases{
        {"one attribute of one window",
         {.name = std::string(attr::title), .element = window},
         AXError::noValue,
         std::nullopt,
         {{readTitle, AXError::noValue},
          {readTitle, AXError::noValue},
          {readRole, AXError::success},
          {readOtherTitle, AXError::success}}},
        {"only the first time",
         {.name = std::string(attr::title), .element = window},
         AXError::failure,
         1,
         {{readTitle, AXError::failure}, {readTitle, AXError::success}}},
        {"a whole application times out",
         {.pid = app.pid()},
         AXError::cannotComplete,
         std::nullopt,
         {{readTitle, AXError::cannotComplete},
          {writePosition, AXError::cannotComplete},
          {[&] { return ax.copyAttribute(app.element(), attr::windows).error; }, AXError::cannotComplete},
          {readBystander, AXError::success}}},
        {"writes only",
         {.kind = SimCallKind::setAttribute, .name = std::string(attr::position)},
         AXError::cannotComplete,
         std::nullopt,
         {{writePosition, AXError::cannotComplete}, {readPosition, AXError::success}}},
        {"one entry of a multiple read",
         {.name = std::string(attr::minimized)},
         AXError::cannotComplete,
         std::nullopt,
         {{multiRead, AXError::success}, {multiReadSecondEntry, AXError::cannotComplete}}},
        {"a whole multiple read",
         {.kind = SimCallKind::copyAttributes},
         AXError::cannotComplete,
         std::nullopt,
         {{multiRead, AXError::cannotComplete}, {readTitle, AXError::success}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure without a count would otherwise stay in force and spoil the cases after it.
        desktop.clearScripts();
        desktop.failCalls(c.matcher, c.code, c.times);
        // The order of the calls matters: in "only the first time" the first read uses up the
        // failure and the second one succeeds.
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(c.calls[i].first(), c.calls[i].second) << "call " << i;
        }
    }
}

TEST_F(SimDesktopTest, ScriptedAnswersGiveReadOutcomesTheWorldCannot) {
    const auto window = desktop.addApplication().addWindow().window(0);
    // A number where a flag is expected, for one read only: the first read below reports another
    // type, and the second reaches the real attribute.
    desktop.answerReads({.name = std::string(attr::fullScreen), .element = window}, AttributeRead::of(1.0),
                        1);
    desktop.answerReads({.name = std::string(attr::minimized)}, AttributeRead::empty());

    EXPECT_EQ(ax.copyAttribute(window, attr::fullScreen).outcome<bool>(), ReadOutcome::otherType);
    EXPECT_EQ(ax.copyAttribute(window, attr::fullScreen).outcome<bool>(), ReadOutcome::value);
    const MultipleAttributeRead both = ax.copyAttributes(window, {attr::fullScreen, attr::minimized});
    EXPECT_EQ(both.error, AXError::success);
    EXPECT_EQ(both.values.at(1).outcome<bool>(), ReadOutcome::empty);
    EXPECT_EQ(ax.setAttribute(window, attr::minimized, true), AXError::success) << "writes are not answered";
    // Looked up on the desktop itself, because a read through the accessibility client would still
    // get the scripted empty answer.
    EXPECT_TRUE(desktop.window(window)->minimized);
}

TEST_F(SimDesktopTest, WithoutTrustEveryCallIsRefused) {
    const auto window = desktop.addApplication().addWindow({.title = "Draft"}).window(0);
    int signals = 0;
    auto subscription = desktop.trust().subscribeTrustChanges([&] { ++signals; });

    desktop.setTrusted(false);
    EXPECT_EQ(ax.copyAttribute(window, attr::title).error, AXError::apiDisabled);
    EXPECT_EQ(ax.setAttribute(window, attr::position, Point{1, 1}), AXError::apiDisabled);
    EXPECT_EQ(ax.createObserver(1, [](auto&, auto) {}).error, AXError::apiDisabled);

    // The prompt answers with the trust of the moment; the grant follows and is signalled.
    desktop.setGrantsTrustOnPrompt(true);
    // The call that prompts still returns false, since the grant comes after its answer. The next
    // call, which does not prompt, sees the grant and leaves the prompt count at 1.
    EXPECT_FALSE(desktop.trust().isTrusted(true));
    EXPECT_TRUE(desktop.trust().isTrusted(false));
    EXPECT_EQ(desktop.trustPromptCount(), 1);
    main.runUntilIdle();
    // One signal for the trust taken away at the start and one for the grant after the prompt.
    EXPECT_EQ(signals, 2);
    EXPECT_EQ(ax.copyAttribute(window, attr::title), AttributeRead::of(std::string("Draft")));
}

TEST_F(SimDesktopTest, HookRunsAtTheChosenCallBeforeItIsAnswered) {
    const auto window = desktop.addApplication().addWindow().window(0);
    const auto lease = std::make_shared<GeometryWriteLease>();
    // The hook belongs to the third matching write and runs before that write is answered. The
    // write itself still succeeds, and the loop then finds the lease invalid, so steps 0, 1 and 2
    // write and the remaining two never start.
    desktop.onCall(
        {.kind = SimCallKind::setAttribute}, [lease] { lease->invalidate(); }, 3);

    int writes = 0;
    for (int step = 0; step < 5 && lease->isValid(); ++step) {
        ASSERT_EQ(ax.copyAttribute(window, attr::position).error, AXError::success);  // reads do not count
        ASSERT_EQ(ax.setAttribute(window, attr::position, Point{double(step), 0}), AXError::success);
        ++writes;
    }
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(desktop.calls({.kind = SimCallKind::setAttribute}).size(), 3u);
}

// The example interleaving: the window goes away after it was read and before it is written.
TEST_F(SimDesktopTest, WindowDyingBetweenAReadAndAWriteFailsTheWrite) {
    const auto window = desktop.addApplication().addWindow({.frame = {10, 20, 300, 200}}).window(0);
    // The hook closes the window after the write was called and before it is answered, so the
    // write meets a window that is already gone.
    desktop.onCall({.kind = SimCallKind::setAttribute, .element = window},
                   [&] { desktop.destroyWindow(window); });

    const AttributeRead position = ax.copyAttribute(window, attr::position);
    const AXError write = ax.setAttribute(window, attr::position, Point{400, 300});

    EXPECT_EQ(position, AttributeRead::of(Point{10, 20}));
    EXPECT_EQ(write, AXError::invalidUIElement);
    const auto log = desktop.callLog();
    // Two entries, the read and the write: closing the window from the hook is no accessibility
    // call and is not logged. The failed write still records the value it tried to set.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, SimCallKind::copyAttribute);
    EXPECT_EQ(log[0].result, AXError::success);
    EXPECT_EQ(log[1].kind, SimCallKind::setAttribute);
    EXPECT_EQ(log[1].value, AccessibilityValue(Point{400, 300}));
    EXPECT_EQ(log[1].result, AXError::invalidUIElement);
}

TEST_F(SimDesktopTest, AHeldCallWaitsForReleaseWhileTheWorldMovesOn) {
    const auto window = desktop.addApplication().addWindow().window(0);
    SimHang hang = desktop.hangCalls({.kind = SimCallKind::setAttribute, .element = window});

    AXError written = AXError::success;
    // The write blocks until the hang is released, so it needs a thread of its own; on the test's
    // thread it would never return.
    std::thread writer([&] { written = ax.setAttribute(window, attr::size, Size{300, 300}); });
    // Without this wait the window could be destroyed before the write had even started, and
    // nothing would have been held.
    hang.waitUntilHeld();

    // The held call keeps no lock: the test reads and changes the world meanwhile.
    EXPECT_EQ(ax.copyAttribute(window, attr::size), AttributeRead::of(Size{800, 600}));
    // A call enters the log when it arrives, and its result stays empty until it has been
    // answered.
    EXPECT_FALSE(desktop.calls({.kind = SimCallKind::setAttribute}).at(0).result.has_value());
    desktop.destroyWindow(window);
    // Release comes before the join, which would otherwise wait forever for the held call. The
    // join also makes it sound to read the result from this thread afterwards.
    hang.release();
    writer.join();

    EXPECT_EQ(written, AXError::invalidUIElement);
    EXPECT_EQ(desktop.calls({.kind = SimCallKind::setAttribute}).at(0).result, AXError::invalidUIElement);
}

TEST_F(SimDesktopTest, CallLogKeepsVirtualTimesAndOrder) {
    const auto window = desktop.addApplication().addWindow().window(0);
    // Times are compared with this starting point, so the test does not depend on where the
    // virtual clock begins.
    const auto start = clock.uptime();

    ax.setAttribute(window, attr::size, Size{400, 300});
    advance(300ms);
    ax.setAttribute(window, attr::position, Point{20, 30});
    ax.copyAttribute(window, attr::title);

    const auto writes = desktop.calls({.kind = SimCallKind::setAttribute, .element = window});
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].names, std::vector<std::string>{"AXSize"});
    EXPECT_EQ(writes[0].at, start);
    EXPECT_EQ(writes[1].names, std::vector<std::string>{"AXPosition"});
    EXPECT_EQ(writes[1].at, start + 300ms);
    // Virtual time stands still between calls unless a test advances it, so the sequence number is
    // what tells the order of calls made at the same time.
    EXPECT_LT(writes[0].sequence, writes[1].sequence);
    EXPECT_EQ(desktop.callLog().back().result, AXError::noValue);  // the window has no title
}

TEST_F(SimDesktopTest, ConcurrentCallersSeeAConsistentWorld) {
    const auto window = desktop.addApplication().addWindow().window(0);
    constexpr int threads = 4;
    constexpr int rounds = 100;
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // Each thread writes squares of its own size, with sides from 100 to 103. Another
                // thread's size may be read back, but a width and height that differ could only
                // come from two writes mixed together. The default window is not square, which is
                // harmless because every thread writes before it reads.
                const double side = 100 + t;
                ax.setAttribute(window, attr::size, Size{side, side});
                const MultipleAttributeRead read = ax.copyAttributes(window, {attr::position, attr::size});
                const auto* size = read.values.at(1).get<Size>();
                // Inside the lambda a failed assertion ends only this thread's rounds, before the
                // null pointer would be used.
                ASSERT_NE(size, nullptr);
                EXPECT_EQ(size->width, size->height) << "a torn write";
            }
        });
    }
    for (auto& caller : callers) caller.join();
    // Each round makes one write and one multiple read, so 4 threads with 100 rounds leave 800
    // entries. A call lost from the log would lower the count.
    EXPECT_EQ(desktop.callLog().size(), std::size_t{2 * threads * rounds});
}

}  // namespace
}  // namespace quorvane
