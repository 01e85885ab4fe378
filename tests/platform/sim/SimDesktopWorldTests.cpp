/*
 * Checks the simulated desktop's own behaviour: windows, focus, spaces, launches, timeouts and
 * observers. Tests change the world through desktop or ax, then compare attribute reads and
 * recorded events. State reads answer at once, while notifications are compared after the executor
 * has been drained, so a test that skips the drain would look at deliveries too early.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/sim/SimDesktopFixture.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
namespace attr = ax::attribute;
namespace note = ax::notification;

TEST_F(SimDesktopTest, WindowNotificationsRegisteredOnTheApplicationCoverItsWindows) {
    const auto app = desktop.addApplication().addWindow().addWindow();
    const auto observer = observe(app.pid());
    // The registration names the application element, yet the deliveries below carry the window
    // that moved, so one registration serves both windows.
    ASSERT_EQ(observer->addNotification(app.element(), note::moved), AXError::success);

    desktop.moveWindow(app.window(0), {1, 1});
    desktop.moveWindow(app.window(1), {2, 2});
    desktop.moveWindow(app.window(1), {2, 2});  // no change, no notification
    main.runUntilIdle();

    EXPECT_EQ(deliveries, (std::vector<Delivery>{{app.window(0), "AXMoved"}, {app.window(1), "AXMoved"}}));
}

TEST_F(SimDesktopTest, LosingTheFocusedWindowMovesTheFocusOn) {
    const auto app = desktop.addApplication().addWindow({.title = "Back"}).addWindow({.title = "Front"});
    const auto back = app.window(0);
    const auto front = app.window(1);
    const auto observer = observe(app.pid());
    ASSERT_EQ(observer->addNotification(app.element(), note::focusedWindowChanged), AXError::success);
    // The window added last starts out focused. This must hold before the minimise below,
    // otherwise the focus would have nowhere to move from.
    ASSERT_EQ(ax.copyAttribute(app.element(), attr::focusedWindow), AttributeRead::of(front));

    // Minimising is enough to lose the focus although the window still exists. The next read
    // already gives the back window, before the executor has run.
    ASSERT_EQ(ax.setAttribute(front, attr::minimized, true), AXError::success);
    EXPECT_EQ(ax.copyAttribute(app.element(), attr::focusedWindow), AttributeRead::of(back));
    desktop.destroyWindow(back);
    // No window left to focus: the application has no focused window and says so.
    EXPECT_EQ(ax.copyAttribute(app.element(), attr::focusedWindow).error, AXError::noValue);
    main.runUntilIdle();

    // The two deliveries carry different elements: the first names the window that gained the
    // focus, the second the application itself, because no window is left to name.
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{back, "AXFocusedWindowChanged"},
                                                 {app.element(), "AXFocusedWindowChanged"}}));
}

TEST_F(SimDesktopTest, TerminationClosesWindowsAndHandsTheFrontOn) {
    const auto other = desktop.addApplication({.name = "Other"}).addWindow();
    const auto app = desktop.addApplication({.name = "Quitting"}).addWindow();
    // The quitting application has to be frontmost first, or its end would hand nothing on to the
    // other one.
    desktop.activateApplication(app.pid());
    const auto observer = observe(app.pid());
    ASSERT_EQ(observer->addNotification(app.window(0), note::elementDestroyed), AXError::success);
    std::vector<ApplicationEvent> events;
    // Subscribed after the activation above, so the list holds just two events: the termination,
    // then the activation of the other application.
    auto subscription =
        desktop.applications().subscribe([&](const ApplicationEvent& e) { events.push_back(e); });
    // Read while the process is alive, so that the missing date at the end can be put down to the
    // termination.
    ASSERT_TRUE(desktop.processes().processStartDate(app.pid()).has_value());

    desktop.terminateApplication(app.pid());
    main.runUntilIdle();

    EXPECT_EQ(deliveries, (std::vector<Delivery>{{app.window(0), "AXUIElementDestroyed"}}));
    // An assertion rather than an expectation, because the lines below index both events and must
    // not run on a shorter list.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ApplicationEventKind::terminated);
    EXPECT_EQ(events[1].kind, ApplicationEventKind::activated);
    EXPECT_EQ(events[1].application.processIdentifier, other.pid());
    EXPECT_EQ(desktop.frontmostPid(), other.pid());
    EXPECT_EQ(ax.copyAttribute(app.element(), attr::windows).error, AXError::invalidUIElement);
    EXPECT_FALSE(desktop.processes().processStartDate(app.pid()).has_value());
}

TEST_F(SimDesktopTest, WindowsOnAnotherDesktopAreNotListedButStillAnswer) {
    const auto app =
        desktop.addApplication().addWindow({.title = "Here"}).addWindow({.title = "There", .space = 1});
    const auto there = app.window(1);
    const auto sticky = desktop.addWindow(app.pid(), {.title = "Everywhere", .space = SimWindow::allSpaces});

    // The list runs from the window added last to the one added first, so the sticky window
    // precedes "Here". "There" sits on space 1 and is left out, but its element still answers the
    // title read below.
    EXPECT_EQ(ax.copyAttribute(app.element(), attr::windows),
              AttributeRead::of(AccessibilityElementList{sticky, app.window(0)}));
    EXPECT_EQ(ax.copyAttribute(there, attr::title), AttributeRead::of(std::string("There")));
    EXPECT_EQ(desktop.windowList().onScreenWindows().value().size(), 2u);

    // The switch swaps "Here" for "There", while the sticky window keeps its place at the head of
    // the list.
    desktop.switchToSpace(1);
    EXPECT_EQ(ax.copyAttribute(app.element(), attr::windows),
              AttributeRead::of(AccessibilityElementList{sticky, there}));
}

TEST_F(SimDesktopTest, WindowNumbers) {
    // The second window is given number 0 on purpose. Reading it still succeeds, so a caller has
    // to look at the error and not take 0 for a failed read.
    const auto app = desktop.addApplication().addWindow().addWindow({.windowNumber = 0});
    const WindowNumberRead first = ax.windowNumber(app.window(0));
    EXPECT_EQ(first.error, AXError::success);
    EXPECT_NE(first.windowNumber, 0u);
    EXPECT_EQ(ax.windowNumber(app.window(1)), (WindowNumberRead{AXError::success, 0}));
    EXPECT_EQ(ax.windowNumber(app.element()).error, AXError::illegalArgument);

    // Support is switched for the whole desktop: the first window, which gave a number above, now
    // answers notImplemented.
    desktop.setWindowNumbersSupported(false);
    EXPECT_FALSE(ax.supportsWindowNumbers());
    EXPECT_EQ(ax.windowNumber(app.window(0)).error, AXError::notImplemented);
}

TEST_F(SimDesktopTest, EnhancedUserInterfaceWhereTheApplicationHasIt) {
    const auto with = desktop.addApplication({.enhancedUserInterface = true});
    const auto without = desktop.addApplication();

    EXPECT_EQ(ax.copyAttribute(with.element(), attr::enhancedUserInterface), AttributeRead::of(true));
    EXPECT_EQ(ax.isAttributeSettable(with.element(), attr::enhancedUserInterface),
              (SettableCheck{AXError::success, true}));
    EXPECT_EQ(ax.setAttribute(with.element(), attr::enhancedUserInterface, false), AXError::success);
    EXPECT_EQ(ax.copyAttribute(with.element(), attr::enhancedUserInterface), AttributeRead::of(false));

    // Without the attribute, both reading and writing fail with attributeUnsupported. That differs
    // from a supported attribute that is switched off, which reads as false.
    EXPECT_EQ(ax.copyAttribute(without.element(), attr::enhancedUserInterface).error,
              AXError::attributeUnsupported);
    EXPECT_EQ(ax.setAttribute(without.element(), attr::enhancedUserInterface, false),
              AXError::attributeUnsupported);
}

TEST_F(SimDesktopTest, LaunchRunsAfterItsDelayAndCompletesAfterTheLaunchIsAnnounced) {
    desktop.install({.application = {.identifier = "com.example.slow", .name = "Slow"},
                     .windows = {{.title = "Slow window"}},
                     .launchDelay = 2s});
    desktop.install({.application = {.identifier = "com.example.broken"}, .failureCode = 8});
    // Announcements and completions go into one list, so their order relative to each other can be
    // compared.
    std::vector<std::string> happened;
    auto subscription = desktop.applications().subscribe([&](const ApplicationEvent& event) {
        if (event.kind == ApplicationEventKind::launched) {
            happened.push_back("launched " + *event.application.localizedName);
        }
    });
    std::vector<LaunchOutcome> outcomes;
    const auto record = [&](LaunchOutcome outcome) {
        happened.push_back("completed");
        outcomes.push_back(outcome);
    };

    desktop.applications().launch("com.example.slow", record);
    desktop.applications().launch("com.example.broken", record);
    // One millisecond short of the 2 s delay. The broken application has no delay set, so its
    // completion is already there, and the next millisecond brings the slow launch.
    advance(1999ms);
    EXPECT_EQ(happened, std::vector<std::string>{"completed"});  // the broken one
    advance(1ms);

    EXPECT_EQ(happened, (std::vector<std::string>{"completed", "launched Slow", "completed"}));
    // Outcomes stand in order of completion: the failure carries the installed code 8, and the
    // success equals a default outcome.
    EXPECT_EQ(outcomes, (std::vector<LaunchOutcome>{{LaunchError::launchFailed, 8}, {}}));
    const auto running = desktop.applications().runningApplications().value();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(desktop.windowsOf(running[0].processIdentifier).size(), 1u);
    EXPECT_FALSE(desktop.frontmostPid().has_value()) << "launching does not activate";
}

TEST_F(SimDesktopTest, APendingLaunchStillCompletesWhenTheDesktopIsGone) {
    int completions = 0;
    std::optional<LaunchError> error;
    {
        // The inner scope destroys this desktop while its launch is pending. The executor, the
        // clock and the captured locals live outside it, so the callback can still run when the
        // second has passed.
        SimDesktop shortLived(main, clock);
        shortLived.install({.application = {.identifier = "com.example.slow"}, .launchDelay = 1s});
        shortLived.applications().launch("com.example.slow", [&](LaunchOutcome outcome) {
            ++completions;
            error = outcome.error;
        });
    }
    advance(1s);

    // The completion is neither dropped nor repeated: it comes exactly once and reports
    // launchFailed.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(error, LaunchError::launchFailed);
}

TEST_F(SimDesktopTest, MessagingTimeoutsPerElementAndForAll) {
    const auto window = desktop.addApplication().addWindow().window(0);
    ASSERT_EQ(ax.setMessagingTimeout(AccessibilityElement::systemWide(), 1.0), AXError::success);
    ASSERT_EQ(ax.setMessagingTimeout(window, 0.25), AXError::success);

    EXPECT_EQ(desktop.messagingTimeout(window), 0.25);
    // This element has no timeout of its own, so the system-wide 1.0 applies, while the window
    // above keeps its 0.25.
    EXPECT_EQ(desktop.messagingTimeout(AccessibilityElement::application(42)), 1.0);
    // Zero removes the window's own value instead of setting a timeout of no length, so the next
    // read falls back to 1.0.
    ASSERT_EQ(ax.setMessagingTimeout(window, 0), AXError::success);
    EXPECT_EQ(desktop.messagingTimeout(window), 1.0);
}

TEST_F(SimDesktopTest, ObserverCreationCanBeRefused) {
    const auto app = desktop.addApplication();
    // The last argument limits the refusal to one call: the first creation fails with the scripted
    // error and the third, with the same pid, succeeds. The second fails for another reason, its
    // unknown pid.
    desktop.failCalls({.kind = SimCallKind::createObserver}, AXError::failure, 1);

    EXPECT_EQ(ax.createObserver(app.pid(), [](auto&, auto) {}).error, AXError::failure);
    EXPECT_EQ(ax.createObserver(999, [](auto&, auto) {}).error, AXError::invalidUIElement);
    auto created = ax.createObserver(app.pid(), [](auto&, auto) {});
    ASSERT_EQ(created.error, AXError::success);
    EXPECT_EQ(desktop.observerCount(app.pid()), 1);
    // Stopping takes the observer out of the count but leaves the object callable, and later
    // registrations on it are refused.
    created.observer->stop();
    EXPECT_EQ(desktop.observerCount(app.pid()), 0);
    EXPECT_EQ(created.observer->addNotification(app.element(), note::windowCreated),
              AXError::invalidUIElementObserver);
}

}  // namespace
}  // namespace quorvane
