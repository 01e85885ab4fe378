/*
 * Drives a window observer for one application against a simulated desktop and checks the events,
 * issues and capabilities it hands back. Notifications travel as jobs on an executor run by hand,
 * so a change on the desktop reaches the event list only after settle(), and delays pass only
 * through advance(). The fixture's tests set pid before they build expected events, since event()
 * forms the window identifier from it. The last test needs no desktop and checks the texts and the
 * parsing of the event types.
 */
#include "windows/WindowApplicationObserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "async/InlineBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Kind = WindowObservationEventKind;
namespace note = ax::notification;

constexpr std::string_view kStandardType = "normal window";

// Compared by value, so a whole run can be checked against one expected vector; the stream
// operator makes a mismatch readable in the test output.
struct Event {
    Kind kind;
    std::optional<ObservedWindow> window;

    friend bool operator==(const Event&, const Event&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Event& e) {
        out << rawValue(e.kind);
        if (e.window)
            out << " " << e.window->identifier.accessibilityElementHash << " " << e.window->windowType;
        return out;
    }
};

class WindowApplicationObserverTest : public ::testing::Test {
protected:
    // Stopped, then drained past every pending delay, so that no task outlives the executor and clock.
    void TearDown() override {
        // Null when a test has already dropped the observer itself.
        if (observer) observer->stop();
        advance(1s);
    }

    // Runs the jobs that are ready without moving the clock, so pending delays stay pending.
    void settle() { main.runUntilIdle(); }

    void advance(Duration delta) {
        clock.advance(delta);
        main.runUntilIdle();
    }

    // Refusals meant for start-up have to be set before this call, because the observer makes its
    // first subscriptions here and settle() completes them before returning.
    std::shared_ptr<WindowApplicationObserver> observe(const SimApplicationBuilder& app) {
        // The identifier and name are fixed, whatever the simulated application is called, and the
        // expected issue texts begin with them.
        observer = WindowApplicationObserver::create(
            {app.pid(), "org.example.app", true, "App"},
            [this](Kind kind, const std::optional<ObservedWindow>& window) {
                events.push_back({kind, window});
            },
            [this](const WindowObservationIssue& issue) { issues.push_back(issue.description()); },
            {&desktop.accessibility(), &main, &background, &clock, &uuids});
        settle();
        return observer;
    }

    Event event(Kind kind, const AccessibilityElement& window, std::string_view type = kStandardType) const {
        return {kind, ObservedWindow{{pid, window.hash()}, std::string(type)}};
    }

    // The events without focus changes, which the desktop raises along with most other changes.
    std::vector<Event> eventsWithoutFocus() const {
        std::vector<Event> result;
        for (const Event& e : events)
            if (e.kind != Kind::windowFocused) result.push_back(e);
        return result;
    }

    // Counts over the whole call log, including the reads made at start, so compare it with an
    // earlier reading and not with zero.
    int windowListReads() const {
        return static_cast<int>(
            desktop.calls({.kind = SimCallKind::copyAttribute, .name = std::string(ax::attribute::windows)})
                .size());
    }

    // With `times` set, only that many calls fail and a later retry gets through; without it the
    // refusal has no such limit.
    void refuse(std::string_view notification, AXError code, std::optional<int> times = std::nullopt) {
        desktop.failCalls({.kind = SimCallKind::addNotification, .name = std::string(notification)}, code,
                          times);
    }

    ManualExecutor main;
    VirtualClock clock;
    // Built from the executor and the clock, so both must be declared above it.
    SimDesktop desktop{main, clock};
    InlineBackgroundPool background;
    SimUuidGenerator uuids;
    // Declared after the services whose addresses it receives, so that member destruction releases
    // it while they still exist.
    std::shared_ptr<WindowApplicationObserver> observer;
    std::vector<Event> events;
    std::vector<std::string> issues;
    std::int32_t pid = 0;
};

TEST_F(WindowApplicationObserverTest, ReportsWindowEventsOfTheApplication) {
    auto app = desktop.addApplication({.name = "App"});
    pid = app.pid();
    app.addWindow({.title = "existing"});
    observe(app);
    // The first flag covers window creation, the second destruction.
    EXPECT_EQ(observer->capabilities(), (WindowObservationCapabilities{true, true}));
    EXPECT_TRUE(events.empty());  // windows found at start are not events

    const auto existing = app.window(0);
    const auto created = desktop.addWindow(pid, {.title = "new"});
    // Lets the observer hear of the new window before that window is resized and destroyed.
    settle();
    desktop.moveWindow(existing, {5, 5});
    desktop.resizeWindow(created, {400, 300});
    desktop.setMinimized(existing, true);
    desktop.setMinimized(existing, false);
    desktop.destroyWindow(created);
    settle();

    // The events follow the order of the desktop changes, although these alternate between two
    // windows.
    EXPECT_EQ(
        eventsWithoutFocus(),
        (std::vector<Event>{event(Kind::windowCreated, created), event(Kind::windowMoved, existing),
                            event(Kind::windowResized, created), event(Kind::windowMinimized, existing),
                            event(Kind::windowRestored, existing), event(Kind::windowDestroyed, created)}));
    EXPECT_TRUE(issues.empty());
}

TEST_F(WindowApplicationObserverTest, OnlyStandardWindowsAreFollowedInGeometryUntilTheyBecomeStandard) {
    auto app = desktop.addApplication();
    pid = app.pid();
    app.addWindow({.subrole = "AXDialog"});
    const auto dialog = app.window(0);
    observe(app);

    desktop.moveWindow(dialog, {1, 1});
    settle();
    // Checked on the unfiltered list: a dialog's move gives no event of any kind.
    EXPECT_TRUE(events.empty());

    // Found standard on a later check (restore), it is followed from then on.
    desktop.configureWindow(dialog, [](SimWindow& w) { w.subrole = "AXStandardWindow"; });
    desktop.setMinimized(dialog, true);
    desktop.setMinimized(dialog, false);
    settle();
    desktop.moveWindow(dialog, {2, 2});
    settle();
    // The minimize event still carries the type found at start, though the subrole has already
    // changed by then; the restore looks again and reports the standard type. That is why the move
    // to {2, 2} arrives while the one to {1, 1} did not.
    EXPECT_EQ(eventsWithoutFocus(),
              (std::vector<Event>{event(Kind::windowMinimized, dialog, "dialog"),
                                  event(Kind::windowRestored, dialog), event(Kind::windowMoved, dialog)}));
}

TEST_F(WindowApplicationObserverTest, RefusedSubscriptionsAreIssuesAndLowerCapabilities) {
    auto app = desktop.addApplication();
    pid = app.pid();
    app.addWindow().addWindow();
    // Only one of the two windows loses its destruction subscription, yet that is enough to clear
    // the destruction capability for the application.
    refuse(note::elementDestroyed, AXError::cannotComplete, 1);
    refuse(note::windowCreated, AXError::notificationUnsupported, 1);
    refuse(note::focusedWindowChanged, AXError::notificationAlreadyRegistered, 1);  // counts as subscribed
    observe(app);

    EXPECT_EQ(observer->capabilities(), (WindowObservationCapabilities{false, false}));
    EXPECT_EQ(observer->subscriptions(), (WindowApplicationSubscriptions{false, true}));
    // The application-wide refusal comes before the one for a single window and has no window type
    // to name. The third refusal adds no entry, as an existing registration serves just as well.
    EXPECT_EQ(issues, (std::vector<std::string>{
                          "App · org.example.app · Application or unknown window · Observe window creation · "
                          "event not supported (-25207)",
                          "App · org.example.app · normal window · Observe window destruction · "
                          "timed out (-25204)"}));

    // A reconciliation retries the refused creation subscription; destruction stays lost.
    observer->reconcileWindows();
    settle();
    // The destruction refusal was limited to one call, so the second flag stays false by the
    // observer's own rule and not through another refusal.
    EXPECT_EQ(observer->capabilities(), (WindowObservationCapabilities{true, false}));
}

TEST_F(WindowApplicationObserverTest, ReconciliationFindsWindowsTheNotificationsMissed) {
    auto app = desktop.addApplication();
    pid = app.pid();
    app.addWindow({.title = "kept"}).addWindow({.title = "elsewhere"}).addWindow({.title = "dies quietly"});
    const auto elsewhere = app.window(1);
    const auto dying = app.window(2);
    // Neither refusal has a limit, so creation and destruction can reach the observer only by
    // comparing window lists.
    refuse(note::windowCreated, AXError::cannotComplete);
    refuse(note::elementDestroyed, AXError::cannotComplete);
    observe(app);
    issues.clear();

    const auto unseen = desktop.addWindow(pid, {.title = "unseen"});
    desktop.destroyWindow(dying);
    desktop.moveWindowToSpace(elsewhere, 3);  // leaves the list, still valid
    settle();
    EXPECT_TRUE(eventsWithoutFocus().empty());

    observer->reconcileWindows();
    settle();
    // Lost windows are reported before new ones, the reverse of the order in which the desktop
    // changed. The window moved to another space gives no event: absence from the list alone does
    // not count as destruction, since its element is still valid.
    EXPECT_EQ(eventsWithoutFocus(), (std::vector<Event>{event(Kind::windowDestroyedByReconciliation, dying),
                                                        event(Kind::windowCreatedByReconciliation, unseen)}));
}

TEST_F(WindowApplicationObserverTest, FocusChangesReportTheFocusedWindowAndReconcileLater) {
    auto app = desktop.addApplication();
    pid = app.pid();
    app.addWindow({.title = "a"}).addWindow({.title = "b"});
    const auto back = app.window(0);
    observe(app);
    // Start-up has read the list already, so the checks below count from here.
    const int readsBefore = windowListReads();

    desktop.focusWindow(back);
    settle();
    EXPECT_EQ(events, (std::vector<Event>{event(Kind::windowFocused, back)}));
    // The follow-up read is due 50 ms after the focus change: 49 ms bring none, and one more
    // millisecond brings exactly one.
    advance(49ms);
    EXPECT_EQ(windowListReads(), readsBefore);
    advance(1ms);
    EXPECT_EQ(windowListReads(), readsBefore + 1);

    // No focused window left: the event comes without a window and without an issue.
    events.clear();
    desktop.destroyWindow(app.window(1));
    desktop.destroyWindow(back);
    settle();
    // Asserted first, because back() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event{Kind::windowFocused, std::nullopt}));
    EXPECT_TRUE(issues.empty());
}

TEST_F(WindowApplicationObserverTest, NothingIsDeliveredAfterStop) {
    auto app = desktop.addApplication();
    pid = app.pid();
    app.addWindow();
    observe(app);

    desktop.moveWindow(app.window(0), {3, 3});  // delivered as a job, after the stop below
    desktop.focusWindow(app.window(0));
    observer->stop();
    observer->reconcileWindows();
    // Taken after the refused reconciliation, so that a read made at any time in the following
    // second would show as a difference.
    const int reads = windowListReads();
    advance(1s);

    EXPECT_TRUE(events.empty());
    EXPECT_EQ(windowListReads(), reads);
    // Stopping also gives up the registration with the process, not just the delivery of events.
    EXPECT_EQ(desktop.observerCount(pid), 0);
}

TEST_F(WindowApplicationObserverTest, DroppingTheObserverStopsIt) {
    auto app = desktop.addApplication();
    pid = app.pid();
    app.addWindow();
    observe(app);
    desktop.moveWindow(app.window(0), {3, 3});
    // This is the test's only reference, since the result of observe() was discarded. The move is
    // still queued at this point and must not reach the callback, which the destroyed observer no
    // longer serves.
    observer.reset();
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(desktop.observerCount(pid), 0);
}

TEST_F(WindowApplicationObserverTest, AFailedObserverCreationIsRetriedByReconciliation) {
    auto app = desktop.addApplication();
    pid = app.pid();
    app.addWindow();
    // Fails a single call, so the next attempt to create the watcher can succeed.
    desktop.failCalls({.kind = SimCallKind::createObserver}, AXError::cannotComplete, 1);
    observe(app);
    EXPECT_EQ(issues,
              (std::vector<std::string>{"App · org.example.app · Application or unknown window · Create "
                                        "window event watcher · timed out (-25204)"}));
    // Only creation is lost: no window's own destruction subscription was refused, so the second
    // flag stays true.
    EXPECT_EQ(observer->capabilities(), (WindowObservationCapabilities{false, true}));

    observer->reconcileWindows();
    settle();
    EXPECT_EQ(observer->capabilities(), (WindowObservationCapabilities{true, true}));
    desktop.moveWindow(app.window(0), {9, 9});
    settle();
    // The list has not been cleared since the start, so it also shows that the retry did not
    // report the existing window as new. The move proves that the window itself is followed again,
    // which the flags alone would not.
    EXPECT_EQ(events, (std::vector<Event>{event(Kind::windowMoved, app.window(0))}));
}

TEST(WindowObservationTypesTest, DescriptionsAndKinds) {
    const WindowObservationEvent event{{}, Kind::windowMoved,       "Mail",          "org.mail",
                                       42, WindowIdentifier{42, 7}, "normal window", {}};
    EXPECT_EQ(event.description(), "Window moved · Mail · PID 42 · window 7 · normal window");
    const WindowObservationEvent launched{
        {}, Kind::applicationLaunched, "Mail", "org.mail", 42, std::nullopt, std::nullopt, {}};
    // Absent parts drop out together with their separators, so the text ends after the process
    // number.
    EXPECT_EQ(launched.description(), "Application launched · Mail · PID 42");
    EXPECT_EQ(enumFromRawValue<Kind>("Window list reconciliation"), Kind::accessibilityReconciliation);
    // Parsing is exact: one capital letter is enough to make it fail.
    EXPECT_EQ(enumFromRawValue<Kind>("Window Moved"), std::nullopt);
    EXPECT_TRUE(isCreation(Kind::windowCreatedByReconciliation));
    EXPECT_TRUE(isDestruction(Kind::windowDestroyed));
    EXPECT_FALSE(isReconciliation(Kind::windowDestroyed));
    // Either argument alone is enough to name a type; "Unknown" needs both to be absent.
    EXPECT_EQ(observedWindowType(std::nullopt, std::nullopt), "Unknown");
    EXPECT_EQ(observedWindowType(std::nullopt, "AXDialog"), "dialog");
    EXPECT_EQ(observedWindowType("AXWindow", std::nullopt), "window");
}

}  // namespace
}  // namespace quorvane
