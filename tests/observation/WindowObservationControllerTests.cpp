/*
 * Runs a window observation controller against a simulated desktop and checks which applications
 * it observes, what it records and logs, and what it takes down again. A test sets up applications
 * and windows, calls start(), then causes changes either on the desktop or through
 * applications.announce, which hands over an event with a snapshot chosen by the test. Delivery is
 * deferred, so settle() or advance() has to run between a change and the expectations on its
 * outcome. Events are recorded newest first, and a test ends the start-up bursts or clears the
 * events when it must tell later effects from those of the start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ObservationControllerFixture.h"
#include "observation/WindowFrameCaptureController.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Process identifiers shared by the tests. Applications that matter to a single test use literal
// numbers from 104 up, so they do not collide with these.
constexpr std::int32_t alpha = 101;
constexpr std::int32_t beta = 102;
constexpr std::int32_t gamma = 103;

// Adds application set-up and lookups by process to the shared fixture. The helpers keep no state
// of their own; they read the desktop, the recorded events and the log lines at the moment of the
// call.
class WindowObservationControllerTest : public ObservationControllerFixture {
protected:
    // The identifier is built from the name, so "Delta" becomes "org.example.Delta", the string
    // the launch callback is expected to receive. The defaults give an application the controller
    // accepts; hidden = true or regular = false gives one it leaves alone. The returned builder
    // lets a caller chain addWindow().
    SimApplicationBuilder addApplication(std::int32_t pid, std::string name, bool hidden = false,
                                         bool regular = true) {
        return desktop.addApplication({.pid = pid,
                                       .identifier = "org.example." + name,
                                       .name = name,
                                       .hidden = hidden,
                                       .regular = regular});
    }
    // Events of the process, oldest first.
    std::vector<Kind> eventsOf(std::int32_t pid) const {
        std::vector<Kind> kinds;
        // The recorded list runs newest first, so putting each match at the front turns it round:
        // a list of shown, hidden comes out as hidden, shown.
        for (const auto& [kind, process] : recordedEvents())
            if (process == pid) kinds.insert(kinds.begin(), kind);
        return kinds;
    }
    // The process must be on the desktop, because the lookup result is dereferenced unchecked. The
    // caller gets a copy, which it can alter before announcing it without touching the desktop.
    RunningApplication running(std::int32_t pid) const { return *desktop.application(pid); }
    // Counts lines equal to the whole text, not lines containing it. An expected count of 1
    // therefore also fails when a message is logged twice.
    int lineCount(std::string_view category, const std::string& line) const {
        const auto lines = logLines(category);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(WindowObservationControllerTest, StartObservesEachAcceptableApplicationOnceAndStopUndoesItAll) {
    addApplication(alpha, "Alpha").addWindow();
    addApplication(beta, "Beta").addWindow();
    addApplication(gamma, "Gamma").addWindow();
    // These last two are the ones to be turned down, one for being hidden and one for not being
    // regular, so five applications lead to a count of three.
    addApplication(104, "Hidden", true).addWindow();
    addApplication(105, "Agent", false, false);
    // Beta is made frontmost before the start, so no activation event reaches the controller. That
    // it is known as the last activated application must come from reading the desktop during the
    // start.
    desktop.activateApplication(beta);

    start();
    EXPECT_TRUE(observation->isObserving().get());
    EXPECT_EQ(observation->applicationsObserved().get(), 3);
    for (std::int32_t pid : {alpha, beta, gamma}) {
        EXPECT_TRUE(observation->isObservingApplication(pid)) << pid;
        EXPECT_TRUE(fullBurstPending(pid)) << pid;
        EXPECT_EQ(desktop.observerCount(pid), 1) << pid;
    }
    for (std::int32_t pid : {104, 105}) {
        EXPECT_FALSE(observation->isObservingApplication(pid)) << pid;
        EXPECT_FALSE(fullBurstPending(pid)) << pid;
    }
    EXPECT_EQ(observation->lastActivatedProcessIdentifier(), beta);
    EXPECT_NE(observation->frameCaptureController(), nullptr);
    EXPECT_TRUE(observation->layoutDragController()->isFollowing());
    EXPECT_EQ(applications.subscriberCount(), 1u);
    // Applications found running at the start are not recorded as launched; the event list begins
    // empty.
    EXPECT_THAT(observation->events().get(), IsEmpty());
    EXPECT_EQ(lineCount("lifecycle", "Window observation started for 3 applications"), 1);

    // A second start, even with another discovery controller, changes nothing.
    observation->startObserving(makeController(store.get()));
    settle();
    // One subscriber and one observer for Alpha show that the repeated start neither subscribed
    // again nor attached anything twice, and the start message keeps its count of one.
    EXPECT_EQ(applications.subscriberCount(), 1u);
    EXPECT_EQ(desktop.observerCount(alpha), 1);
    EXPECT_EQ(lineCount("lifecycle", "Window observation started for 3 applications"), 1);

    // Stopping twice resets everything both times and logs both times.
    for (int round = 1; round <= 2; ++round) {
        observation->stopObserving();
        settle();
        EXPECT_FALSE(observation->isObserving().get());
        EXPECT_EQ(observation->applicationsObserved().get(), 0);
        EXPECT_EQ(observation->applicationsUsingActivationFallback().get(), 0);
        EXPECT_EQ(observation->frameCaptureController(), nullptr);
        EXPECT_FALSE(observation->layoutDragController()->isFollowing());
        EXPECT_FALSE(observation->lastActivatedProcessIdentifier());
        EXPECT_EQ(applications.subscriberCount(), 0u);
        for (std::int32_t pid : {alpha, beta, gamma}) {
            EXPECT_EQ(desktop.observerCount(pid), 0) << pid;
            EXPECT_FALSE(fullBurstPending(pid)) << pid;
        }
        // The round number doubles as the expected number of log lines: one after the first stop,
        // two after the second.
        EXPECT_EQ(lineCount("lifecycle", "Window observation stopped"), round);
    }
}

TEST_F(WindowObservationControllerTest, WithoutStoreOrMutationControllerNoFrameCaptureExists) {
    addApplication(alpha, "Alpha").addWindow();
    // Each pass leaves out one of the two collaborators: first a store without a mutation
    // controller, then the reverse. Either gap is enough to leave frame capture out.
    for (auto [projectStore, mutationController] :
         {std::pair<ProjectStore*, WorkspaceMutationController*>{store.get(), nullptr},
          std::pair<ProjectStore*, WorkspaceMutationController*>{nullptr, &mutations}}) {
        auto partial = makeObservation(projectStore, mutationController);
        partial->startObserving(controller);
        settle();
        // Observation itself still starts; the absent collaborator costs only the frame capture
        // controller.
        EXPECT_TRUE(partial->isObserving().get());
        EXPECT_EQ(partial->frameCaptureController(), nullptr);
        partial->stopObserving();
    }
}

TEST_F(WindowObservationControllerTest, ALaunchedApplicationIsObservedRescannedAndGivenAFullBurst) {
    addApplication(alpha, "Alpha").addWindow();
    std::vector<std::string> launched;
    observation->setOnApplicationLaunched([&](const std::string& bundle) { launched.push_back(bundle); });
    start();
    // Ends the bursts requested by the start, so that bursts seen later belong to the launches
    // below.
    endBursts();

    // Adding an application while the controller observes is enough to deliver its launch; no
    // separate announcement is needed, unlike the repeated launch further down.
    const auto delta = addApplication(110, "Delta");
    const AccessibilityElement window = desktop.addWindow(delta.pid(), {.title = "Plan"});
    settle();
    EXPECT_TRUE(observation->isObservingApplication(110));
    EXPECT_EQ(countEvents(Kind::applicationLaunched, 110), 1);
    EXPECT_THAT(launched, ElementsAre("org.example.Delta"));
    EXPECT_TRUE(fullBurstPending(110));
    EXPECT_TRUE(isManaged(idOf(110, window)));

    // Announced again: no second observer or event, but the callback, the rescan and the burst request.
    endBursts();
    // The burst from the first launch has just been ended, so the pending one expected below can
    // come only from this announcement.
    applications.announce(ApplicationEventKind::launched, running(110));
    settle();
    EXPECT_EQ(desktop.observerCount(110), 1);
    EXPECT_EQ(countEvents(Kind::applicationLaunched, 110), 1);
    EXPECT_THAT(launched, ElementsAre("org.example.Delta", "org.example.Delta"));
    EXPECT_TRUE(fullBurstPending(110));

    // A launch the conversion rejects is ignored altogether.
    addApplication(111, "Background", false, false);
    settle();
    EXPECT_FALSE(observation->isObservingApplication(111));
    // Still the two calls from Delta, so the callback is skipped along with the observer for a
    // rejected launch.
    EXPECT_EQ(launched.size(), 2u);
}

TEST_F(WindowObservationControllerTest, ActivationReconcilesTheApplicationThatLostAndTheOneThatGainedIt) {
    addApplication(alpha, "Alpha").addWindow();
    addApplication(beta, "Beta").addWindow();
    // Beta cannot announce new windows, so only reconciliation finds them.
    desktop.failCalls({.kind = SimCallKind::addNotification,
                       .name = std::string(ax::notification::windowCreated),
                       .pid = beta},
                      AXError::notificationUnsupported);
    // Alpha is frontmost when observation starts, which makes it the application that loses the
    // activation when Beta is activated later.
    desktop.activateApplication(alpha);
    std::vector<std::int32_t> activations;
    observation->setOnApplicationActivated([&](std::int32_t pid) { activations.push_back(pid); });
    start();
    // Beta's refused subscription is what is counted here: the application is still observed, but
    // its new windows have to be found when activation changes.
    EXPECT_EQ(observation->applicationsUsingActivationFallback().get(), 1);
    endBursts();

    const AccessibilityElement unannounced = desktop.addWindow(beta, {.title = "Quiet"});
    settle();
    // Leaves nothing in the log but what the activation itself causes, so the first two events can
    // be checked by position.
    observation->clearEvents();
    desktop.activateApplication(beta);
    settle();
    // The rescans wait for the other events of the same change.
    advance(0.05);

    // Reversed to oldest first, so that index 0 is the first thing the activation recorded.
    std::vector<std::pair<Kind, std::int32_t>> chronological = recordedEvents();
    std::reverse(chronological.begin(), chronological.end());
    ASSERT_GE(chronological.size(), 2u);
    // The order matters: the application that lost the activation is reconciled before the one
    // that gained it.
    EXPECT_EQ(chronological[0], std::pair(Kind::activationReconciliation, alpha));
    EXPECT_EQ(chronological[1], std::pair(Kind::activationReconciliation, beta));
    EXPECT_EQ(countEvents(Kind::windowCreatedByReconciliation, beta), 1);
    EXPECT_EQ(observation->lastActivatedProcessIdentifier(), beta);
    EXPECT_THAT(activations, ElementsAre(beta));
    EXPECT_TRUE(fullBurstPending(beta));
    // Alpha is rescanned but gets no full burst; that is kept for the application being activated.
    EXPECT_FALSE(fullBurstPending(alpha));
    EXPECT_TRUE(isManaged(idOf(beta, unannounced)));
    // An assertion rather than an expectation, because the next line reads the first element. One
    // application with one window type gives a single row.
    ASSERT_EQ(observation->cycleCounts().get().size(), 1u);
    EXPECT_EQ(observation->cycleCounts().get()[0].createdByReconciliation, 1);

    // Activated again: only Beta is reconciled, and its pending burst is not doubled.
    observation->clearEvents();
    applications.announce(ApplicationEventKind::activated, running(beta));
    settle();
    // Beta already was the last activated application, so this time none has lost the activation
    // and Alpha is left alone.
    EXPECT_EQ(countEvents(Kind::activationReconciliation, alpha), 0);
    EXPECT_EQ(countEvents(Kind::activationReconciliation, beta), 1);
    // The callback reports each announced activation, even when the same application is activated
    // twice in a row.
    EXPECT_THAT(activations, ElementsAre(beta, beta));
}

TEST_F(WindowObservationControllerTest,
       ActivationsAnsweringTheSystemsOwnRequestsAreNeitherReconciledNorReported) {
    addApplication(alpha, "Alpha").addWindow();
    const AccessibilityElement betaWindow = addApplication(beta, "Beta").addWindow().window(0);
    // The rest of the test depends on how focus moves in this mode: once Beta's window has been
    // minimised and restored, Alpha is frontmost.
    desktop.setFocusMode(SimFocusMode::x11);
    desktop.activateApplication(alpha);
    std::vector<std::int32_t> activations;
    observation->setOnApplicationActivated([&](std::int32_t pid) { activations.push_back(pid); });
    start();
    endBursts();

    // The system activates Beta, and restores a window of Beta after minimising it (the window manager
    // hands the activation on to Alpha, and the restore takes none): all its own doing.
    observation->clearEvents();
    // The request goes through the controller's own application interface, which is what marks it
    // as the system's doing. The desktop call at the end of the test stands for the user instead.
    EXPECT_TRUE(applications.activate(beta));
    settle();
    EXPECT_EQ(observation->lastActivatedProcessIdentifier(), beta);
    // The system reads the outcome of its own request itself: nothing is read again for it.
    EXPECT_EQ(countEvents(Kind::activationReconciliation, beta), 0);
    // Alpha lost the activation here, yet it is not reconciled either, in contrast to an
    // activation made by the user.
    EXPECT_EQ(countEvents(Kind::activationReconciliation, alpha), 0);
    // Minimises first and then restores, settling after each step so that both changes of focus
    // are delivered separately.
    for (const bool minimized : {true, false}) {
        EXPECT_EQ(desktop.accessibility().setAttribute(betaWindow, ax::attribute::minimized, minimized),
                  AXError::success);
        settle();
    }
    // Proves that the activation really moved to Alpha. Without this check, the empty callback
    // list below could simply mean that nothing had happened.
    EXPECT_EQ(desktop.frontmostPid(), alpha);
    EXPECT_THAT(activations, IsEmpty());

    // The user's activation is reported.
    desktop.activateApplication(beta);
    settle();
    // Exactly one entry: the callback still works after the suppressed activations, and none of
    // those turns up late.
    EXPECT_THAT(activations, ElementsAre(beta));
}

TEST_F(WindowObservationControllerTest, ActivatingAnUnobservedApplicationObservesItFirst) {
    addApplication(alpha, "Alpha").addWindow();
    desktop.activateApplication(alpha);
    start();
    // Launched hidden: the launch is not followed.
    addApplication(120, "Late", true).addWindow();
    settle();
    EXPECT_FALSE(observation->isObservingApplication(120));
    EXPECT_THAT(eventsOf(120), IsEmpty());

    // Only this copy is marked visible; on the desktop the application stays hidden. The announced
    // snapshot is therefore what makes the application acceptable.
    RunningApplication shown = running(120);
    shown.isHidden = false;
    applications.announce(ApplicationEventKind::activated, shown);
    settle();
    EXPECT_TRUE(observation->isObservingApplication(120));
    // The application is taken up as shown before it is reconciled, and no launch is recorded for
    // it.
    EXPECT_THAT(eventsOf(120), ElementsAre(Kind::applicationShown, Kind::activationReconciliation));
    // Alpha was the last activated application from the start, so it is reconciled as the one that
    // lost the activation.
    EXPECT_THAT(eventsOf(alpha), ElementsAre(Kind::activationReconciliation));
    EXPECT_TRUE(fullBurstPending(120));
    EXPECT_EQ(observation->lastActivatedProcessIdentifier(), 120);
}

// A system that does not answer at the start has not said that nothing runs: nothing is taken as known,
// and applications are observed as they announce themselves.
TEST_F(WindowObservationControllerTest, AStartWithoutAnswersObservesApplicationsAsTheyAnnounceThemselves) {
    addApplication(alpha, "Alpha").addWindow();
    desktop.activateApplication(alpha);
    desktop.failDesktopReads(DesktopReadError::noAnswer, 2);  // the frontmost application, then the list

    start();
    EXPECT_TRUE(observation->isObserving().get());
    // Alpha is running with a window, so the zero reflects the failed read and not an empty
    // desktop. The start itself still counts as successful.
    EXPECT_EQ(observation->applicationsObserved().get(), 0);
    EXPECT_FALSE(observation->lastActivatedProcessIdentifier());
    // Both reads are attempted and each failure gets its own line; failing to read the frontmost
    // application does not stop the list from being requested.
    EXPECT_EQ(
        lineCount("windowing",
                  "Could not read the frontmost application: The window system did not answer in time."),
        1);
    EXPECT_EQ(lineCount("windowing",
                        "Could not read the running applications: The window system did not answer in time."),
              1);

    applications.announce(ApplicationEventKind::activated, running(alpha));
    settle();
    EXPECT_TRUE(observation->isObservingApplication(alpha));
    EXPECT_EQ(observation->lastActivatedProcessIdentifier(), alpha);
}

TEST_F(WindowObservationControllerTest, HiddenApplicationsLeaveAndComeBackWithAFreshObserver) {
    const auto app = addApplication(alpha, "Alpha").addWindow();
    addApplication(beta, "Beta").addWindow();
    desktop.activateApplication(alpha);
    start();
    // Looked up once and kept for the whole test, so the checks after hiding and showing are about
    // the very same window identifier.
    const WindowIdentifier window = idOf(alpha, app.window(0));
    ASSERT_TRUE(isManaged(window));

    applications.announce(ApplicationEventKind::hidden, running(alpha));
    settle();
    EXPECT_FALSE(observation->isObservingApplication(alpha));
    EXPECT_EQ(desktop.observerCount(alpha), 0);
    // Beta stays observed; only the hidden application leaves the count.
    EXPECT_EQ(observation->applicationsObserved().get(), 1);
    EXPECT_THAT(eventsOf(alpha), ElementsAre(Kind::applicationHidden));
    EXPECT_FALSE(fullBurstPending(alpha));
    EXPECT_FALSE(isManaged(window));
    // Alpha was the last activated application, and hiding it clears that memory instead of
    // leaving a process that is no longer observed.
    EXPECT_FALSE(observation->lastActivatedProcessIdentifier());

    applications.announce(ApplicationEventKind::unhidden, running(alpha));
    settle();
    EXPECT_TRUE(observation->isObservingApplication(alpha));
    // The count went to zero on hiding and is back at one, so the observer was attached anew and
    // not added to an old one.
    EXPECT_EQ(desktop.observerCount(alpha), 1);
    EXPECT_THAT(eventsOf(alpha), ElementsAre(Kind::applicationHidden, Kind::applicationShown));
    EXPECT_TRUE(fullBurstPending(alpha));
    // The window returns to management under the identifier it had before it was hidden.
    EXPECT_TRUE(isManaged(window));
}

TEST_F(WindowObservationControllerTest, TerminationDiscardsCapturesAndRemovesWindowsWithOrWithoutObserver) {
    const auto app = addApplication(alpha, "Alpha").addWindow();
    start();
    const WindowIdentifier window = idOf(alpha, app.window(0));
    ASSERT_TRUE(isManaged(window));
    const WindowDescriptor descriptor = controller->managedWindows().get().front();
    // The window needs a record in a project, since a captured frame is saved into a record.
    // Without the assignment, the unchanged save count below would prove nothing.
    ASSERT_EQ(
        store->assignWindow(descriptor, ProjectID{"school"}, AssignmentOrigin::manual(), std::nullopt, {}),
        std::nullopt);
    endBursts();
    // Taken after the bursts have ended, so a higher count later could come only from the move
    // below.
    const int frameSavesBefore = persistence->count("frame");

    // The move is delivered and recorded, but its capture waits for a quiet time. The termination
    // arrives within that time, and the full second after it would have been long enough for a
    // save to appear.
    desktop.moveWindow(app.window(0), {400, 300});
    settle();
    EXPECT_EQ(countEvents(Kind::windowMoved, alpha), 1);
    applications.announce(ApplicationEventKind::terminated, running(alpha));
    advance(1);
    EXPECT_EQ(persistence->count("frame"), frameSavesBefore);
    EXPECT_EQ(countEvents(Kind::applicationTerminated, alpha), 1);
    EXPECT_FALSE(isManaged(window));
    EXPECT_FALSE(observation->isObservingApplication(alpha));

    // No longer observed (hidden before): termination records nothing more.
    addApplication(beta, "Beta").addWindow();
    settle();
    // Both events are announced before settling, so the termination is handled when hiding has
    // already ended the observation of Beta.
    applications.announce(ApplicationEventKind::hidden, running(beta));
    applications.announce(ApplicationEventKind::terminated, running(beta));
    settle();
    EXPECT_THAT(eventsOf(beta), ElementsAre(Kind::applicationLaunched, Kind::applicationHidden));
}

TEST_F(WindowObservationControllerTest, TheEventLogKeepsTheNewest500NewestFirst) {
    // Runs from 0 to 500 inclusive, which is 501 events, one more than the list holds. "App 0"
    // drops out, leaving "App 500" at the front and "App 1" at the back. Observation is never
    // started here: events are recorded regardless.
    for (int index = 0; index <= 500; ++index) {
        const RunningApplicationInfo application{index, "org.example.app", true,
                                                 "App " + std::to_string(index)};
        observation->handleWindowEvent(Kind::accessibilityReconciliation, std::nullopt, application);
    }
    const auto& events = observation->events().get();
    ASSERT_EQ(events.size(), WindowObservationController::maximumEventCount);
    EXPECT_EQ(events.front().applicationName, "App 500");
    EXPECT_EQ(events.back().applicationName, "App 1");
    EXPECT_EQ(lineCount("windowing", "Observed Window list reconciliation for App 500"), 1);

    observation->clearEvents();
    EXPECT_THAT(observation->events().get(), IsEmpty());
}

TEST_F(WindowObservationControllerTest, EachDistinctIssueIsListedOnce) {
    addApplication(alpha, "Alpha").addWindow();
    addApplication(beta, "Beta").addWindow();
    const SimCallMatcher creation{.kind = SimCallKind::addNotification,
                                  .name = std::string(ax::notification::windowCreated),
                                  .pid = alpha};
    // Refused at the start and at the first retry with one code, then with another.
    desktop.failCalls(creation, AXError::cannotComplete, 2);
    // Queued behind the two refusals above, so the third attempt to subscribe fails with a
    // different code.
    desktop.failCalls(creation, AXError::failure, 1);
    desktop.activateApplication(beta);
    start();
    // Moving the activation between the two applications makes the controller try Alpha's refused
    // subscription again.
    for (std::int32_t activated : {alpha, beta, alpha}) {
        desktop.activateApplication(activated);
        settle();
    }
    std::vector<std::optional<std::int32_t>> codes;
    // Filtered to Alpha, so the expected list holds nothing but its codes. Three refusals give two
    // entries, because the repeated code is not listed a second time.
    for (const WindowObservationIssue& issue : observation->issues().get())
        if (issue.processIdentifier == alpha) codes.push_back(issue.errorCode);
    EXPECT_THAT(codes, ElementsAre(static_cast<std::int32_t>(AXError::cannotComplete),
                                   static_cast<std::int32_t>(AXError::failure)));
}

// Applications that come and go add issues of their own, so the list keeps the newest 500, oldest first.
TEST_F(WindowObservationControllerTest, TheIssueListKeepsTheNewest500) {
    // The matcher names no process and sets no limit, so the subscription to new windows is
    // refused for each application added below.
    desktop.failCalls(
        {.kind = SimCallKind::addNotification, .name = std::string(ax::notification::windowCreated)},
        AXError::cannotComplete);
    start();
    constexpr std::int32_t first = 2000;
    constexpr std::int32_t last = first + 600;
    // Processes 2000 to 2600 make 601 applications with one listed issue each. The oldest 101 are
    // dropped, so the list begins at 2600 + 1 - 500 = 2101 and ends at 2600.
    for (std::int32_t pid = first; pid <= last; ++pid) {
        addApplication(pid, "App " + std::to_string(pid)).addWindow();
        desktop.activateApplication(pid);
        settle();
        // Terminating the application does not withdraw its issue; the entries of processes long
        // gone are what fills the list.
        desktop.terminateApplication(pid);
        settle();
    }
    const auto& issues = observation->issues().get();
    ASSERT_EQ(issues.size(), WindowObservationController::maximumIssueCount);
    EXPECT_EQ(issues.front().processIdentifier, last + 1 - 500);
    EXPECT_EQ(issues.back().processIdentifier, last);
}

TEST_F(WindowObservationControllerTest, NothingReachesTheControllerAfterStopOrDestruction) {
    const auto app = addApplication(alpha, "Alpha").addWindow();
    start();
    observation->clearEvents();

    // Announced while observing, delivered after the stop.
    desktop.moveWindow(app.window(0), {300, 300});
    addApplication(beta, "Beta").addWindow();
    // There is deliberately no settle() before this call: the move and the launch must still be
    // undelivered when observation stops. The long advance afterwards gives anything left over the
    // time to show itself.
    observation->stopObserving();
    advance(30);
    EXPECT_THAT(observation->events().get(), IsEmpty());
    EXPECT_FALSE(observation->isObservingApplication(beta));

    // The same controller can be started again after a stop.
    start();
    desktop.moveWindow(app.window(0), {200, 300});
    desktop.addApplication({.pid = gamma, .identifier = "org.example.Gamma", .name = "Gamma"});
    // Destroyed while still observing and with changes undelivered, without a stop first. From
    // here on the test may look only at the desktop and the application source, which outlive the
    // controller.
    observation.reset();
    advance(30);
    // Destruction has to release the observers and the subscription just as a stop does.
    EXPECT_EQ(desktop.observerCount(alpha), 0);
    EXPECT_EQ(applications.subscriberCount(), 0u);
}

}  // namespace
}  // namespace quorvane
