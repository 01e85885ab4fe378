/*
 * Holds each platform environment to the same behaviour for running applications, their events,
 * launches, the on-screen window list, the pointer and the trust state. Tests drive applications
 * through env() and watch the results through two channels: events collected in an EventLog, and
 * fresh snapshots of the application and window lists. A log sees only what happens while it is
 * subscribed, so the place where it is created decides which events a test can count. Tests that
 * need an ability some environments lack ask for it first and skip themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/contract/PlatformEnvironment.h"

namespace quorvane::contract {
namespace {

// Takes a new snapshot on each call, so the result is a copy that does not follow later changes. A
// failed listing and an unlisted process both give nullopt, and callers cannot tell them apart.
std::optional<RunningApplication> running(WorkspaceApplicationsProviding& applications, std::int32_t pid) {
    const auto running = applications.runningApplications();
    if (!running) return std::nullopt;
    for (const auto& application : *running) {
        if (application.processIdentifier == pid) return application;
    }
    return std::nullopt;
}

// Records application events as they arrive on the main thread.
struct EventLog {
    // The callback holds this, so a log has to stay at its address for as long as it is
    // subscribed.
    explicit EventLog(WorkspaceApplicationsProviding& applications)
        : subscription(
              applications.subscribe([this](const ApplicationEvent& event) { events.push_back(event); })) {}

    bool has(ApplicationEventKind kind, std::int32_t pid) const {
        return std::any_of(events.begin(), events.end(), [&](const ApplicationEvent& event) {
            return event.kind == kind && event.application.processIdentifier == pid;
        });
    }

    // The order of these two members matters: events is constructed before the subscription that
    // fills it and destroyed after it. Swapped, an event could reach a vector that does not exist.
    std::vector<ApplicationEvent> events;
    EventSubscription subscription;
};

TEST_P(ApplicationsContract, StartedApplicationsAreListedWithTheirFacts) {
    const auto pid = env().startApplication({"Editor", {{.title = "Draft"}}});

    const auto application = running(env().applications(), pid);
    ASSERT_TRUE(application.has_value());
    EXPECT_EQ(application->localizedName, "Editor");
    EXPECT_FALSE(application->applicationIdentifier.empty());
    EXPECT_FALSE(application->isHidden);
    EXPECT_TRUE(application->isRegular);
}

TEST_P(ApplicationsContract, LaunchActivationAndTerminationAreAnnounced) {
    // Subscribing comes before the start, otherwise the launched event could pass before anyone
    // listens.
    EventLog log(env().applications());
    const auto pid = env().startApplication({"Editor", {{.title = "Draft"}}});
    EXPECT_TRUE(env().waitUntil([&] { return log.has(ApplicationEventKind::launched, pid); }));

    EXPECT_TRUE(env().applications().activate(pid));
    EXPECT_TRUE(env().waitUntil([&] { return log.has(ApplicationEventKind::activated, pid); }));
    ASSERT_TRUE(env().applications().frontmostApplication().value().has_value());
    EXPECT_EQ(env().applications().frontmostApplication().value()->processIdentifier, pid);

    env().quitApplication(pid);
    EXPECT_TRUE(env().waitUntil([&] { return log.has(ApplicationEventKind::terminated, pid); }));
    // Checked without another wait: once the terminated event is seen, the list must already be
    // without the application.
    EXPECT_FALSE(running(env().applications(), pid).has_value());
    const auto front = env().applications().frontmostApplication().value();
    // Which application comes to the front after a quit is left open, and having none is accepted
    // too.
    EXPECT_TRUE(!front || front->processIdentifier != pid);
}

TEST_P(ApplicationsContract, ActivationsAnsweringOwnRequestsAreMarkedAndTheUsersAreNot) {
    if (!env().marksSelfCausedActivations()) GTEST_SKIP() << "activations are not marked here";
    const auto notes = env().startApplication({"Notes", {{.title = "Note"}}});
    const auto sketch = env().startApplication({"Sketch", {{.title = "Sketch"}}});
    const AccessibilityElement sketchWindow = windowTitled(sketch, "Sketch");
    // Created after both applications have started, so that activations announced before this
    // point are not recorded.
    EventLog log(env().applications());
    // Position in log.events up to which activations have been used. It lives outside the lambda
    // so that each call goes on where the last one stopped.
    std::size_t seen = 0;
    // Whether the next activation announced is the application's, and marked self-caused.
    const auto nextActivation = [&](std::int32_t pid) -> std::optional<bool> {
        std::optional<bool> selfCaused;
        // If the wait ends with no matching activation, selfCaused stays nullopt, which equals
        // neither true nor false and so fails the caller's check. Events of other kinds are passed
        // over; an activation of another application is reported as a failure, and the search goes
        // on.
        env().waitUntil([&] {
            for (; seen < log.events.size(); ++seen) {
                const ApplicationEvent& event = log.events[seen];
                if (event.kind != ApplicationEventKind::activated) continue;
                if (event.application.processIdentifier != pid) {
                    ADD_FAILURE() << "activation of " << event.application.processIdentifier << " instead";
                    continue;
                }
                selfCaused = event.selfCaused;
                // Returning skips the loop's own increment. Without this line the next call would
                // find the same event again.
                ++seen;
                return true;
            }
            return false;
        });
        return selfCaused;
    };

    env().activateAsUser(notes, "Note");
    EXPECT_EQ(nextActivation(notes), false);
    EXPECT_TRUE(env().applications().activate(sketch));
    EXPECT_EQ(nextActivation(sketch), true);
    // Minimising the active window hands the activation to the window left in front.
    EXPECT_EQ(ax().setAttribute(sketchWindow, ax::attribute::minimized, true), AXError::success);
    EXPECT_EQ(nextActivation(notes), true);
    // A restore shows the window without activating it; the activation asked for then is marked.
    EXPECT_EQ(ax().setAttribute(sketchWindow, ax::attribute::minimized, false), AXError::success);
    EXPECT_TRUE(env().waitUntil([&] {
        const AttributeRead read = ax().copyAttribute(sketchWindow, ax::attribute::minimized);
        // get gives a null pointer while the read holds no bool, so it is tested before being
        // dereferenced and polling simply goes on.
        return read.get<bool>() != nullptr && !*read.get<bool>();
    }));
    EXPECT_TRUE(env().applications().activate(sketch));
    EXPECT_EQ(nextActivation(sketch), true);
    env().activateAsUser(notes, "Note");
    EXPECT_EQ(nextActivation(notes), false);
}

TEST_P(ApplicationsContract, HidingAndShowingAreAnnounced) {
    if (!env().canHideApplications()) GTEST_SKIP() << "applications cannot be hidden here";
    EventLog log(env().applications());
    const auto pid = env().startApplication({"Editor", {{.title = "Draft"}}});

    env().hideApplication(pid);
    EXPECT_TRUE(env().waitUntil([&] { return log.has(ApplicationEventKind::hidden, pid); }));
    EXPECT_TRUE(running(env().applications(), pid)->isHidden);
    const auto entries = env().windowList().onScreenWindows().value();
    // A hidden application remains in the running list, as the line above relies on, but none of
    // its windows may count as on screen.
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [&](const auto& e) { return e.processIdentifier == pid; }));

    env().unhideApplication(pid);
    EXPECT_TRUE(env().waitUntil([&] { return log.has(ApplicationEventKind::unhidden, pid); }));
    EXPECT_FALSE(running(env().applications(), pid)->isHidden);
}

TEST_P(ApplicationsContract, NoEventsAfterTheSubscriptionIsCancelled) {
    EventLog log(env().applications());
    const auto pid = env().startApplication({"Editor", {{.title = "Draft"}}});
    env().applications().activate(pid);
    // The activation just asked for may or may not have been delivered by now, so only the
    // termination, which happens after the cancel, is checked.
    log.subscription.cancel();
    env().quitApplication(pid);
    env().settle();

    EXPECT_FALSE(log.has(ApplicationEventKind::terminated, pid));
}

TEST_P(ApplicationsContract, LaunchCompletesExactlyOnce) {
    struct Case {
        std::string identifier;
        std::optional<LaunchError> error;
    };
    // The order of rows matters: the second finds the application running only because the first
    // launched it. The last three separate a well-formed identifier with nothing installed from
    // text that is not an identifier at all, including the empty string.
    const std::vector<Case> cases{
        {env().launchableIdentifier(), std::nullopt},
        {env().launchableIdentifier(), std::nullopt},  // already running: no second instance
        {"com.example.nothing-installed", LaunchError::applicationNotFound},
        {"../bin/sh -c reboot", LaunchError::invalidIdentifier},
        {"", LaunchError::invalidIdentifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // A vector, not a single value, so that a second completion shows up as a second entry.
        // The settle after the first one gives it time to arrive.
        std::vector<LaunchOutcome> outcomes;
        env().applications().launch(c.identifier,
                                    [&](LaunchOutcome outcome) { outcomes.push_back(outcome); });
        ASSERT_TRUE(env().waitUntil([&] { return !outcomes.empty(); }));
        env().settle();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].error, c.error);
    }

    const auto applications = env().applications().runningApplications().value();
    const auto launched =
        std::count_if(applications.begin(), applications.end(), [&](const auto& application) {
            return application.applicationIdentifier == env().launchableIdentifier();
        });
    EXPECT_EQ(launched, 1);
    const auto front = env().applications().frontmostApplication().value();
    EXPECT_TRUE(!front || front->applicationIdentifier != env().launchableIdentifier())
        << "launched in front";
}

TEST_P(ApplicationsContract, ALaunchUnderWayCountsUntilTheApplicationIsListed) {
    const std::string identifier = env().launchableIdentifier();
    EXPECT_FALSE(env().applications().isLaunching(identifier));
    std::optional<LaunchOutcome> outcome;
    env().applications().launch(identifier, [&](LaunchOutcome result) { outcome = result; });
    // Read straight after the request with no wait between, so the launch has to count as under
    // way as soon as launch returns.
    EXPECT_TRUE(env().applications().isLaunching(identifier));
    EXPECT_FALSE(env().applications().isLaunching("com.example.nothing-installed"));
    ASSERT_TRUE(env().waitUntil([&] { return outcome.has_value(); }));
    // The launch stops counting when the application is listed, which need not coincide with the
    // completion, hence the pause before the last check.
    env().settle();
    EXPECT_EQ(outcome->error, std::nullopt);
    EXPECT_FALSE(env().applications().isLaunching(identifier)) << "listed as running now";
}

TEST_P(ApplicationsContract, WindowListRunsFrontToBack) {
    const auto pid = env().startApplication(
        {"Editor",
         {{.title = "Back", .frame = {10, 10, 200, 100}}, {.title = "Front", .frame = {60, 40, 220, 120}}}});
    const auto other =
        env().startApplication({"Viewer", {{.title = "Photo", .frame = {400, 300, 150, 150}}}});
    // The viewer was started last, so the editor has to be brought forward by this call and not by
    // the order of starting.
    ASSERT_TRUE(env().applications().activate(pid));
    env().settle();

    const auto entries = env().windowList().onScreenWindows().value();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().bounds, (Rect{60, 40, 220, 120})) << "the active window is in front";
    std::vector<Rect> editorBounds;
    for (const auto& entry : entries) {
        // Windows at or above the dock's layer and fully transparent ones do not belong in this
        // list.
        EXPECT_LT(entry.layer, env().windowList().dockLayer());
        EXPECT_GT(entry.alpha, 0);
        if (entry.processIdentifier == pid) editorBounds.push_back(entry.bounds);
    }
    // Entries were collected in list order, so this also checks the stacking within one
    // application: the window at 60, 40 was started second and lies above the one at 10, 10.
    EXPECT_EQ(editorBounds, (std::vector<Rect>{{60, 40, 220, 120}, {10, 10, 200, 100}}));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const auto& e) { return e.processIdentifier == other; }));
}

TEST_P(ApplicationsContract, PointerLocationFollowsThePointer) {
    for (const Point location : {Point{12, 34}, Point{640, 2}}) {
        env().movePointer(location);
        EXPECT_EQ(env().pointer().pointerLocation(), location);
    }
}

TEST_P(ApplicationsContract, TrustChangesAreSignalled) {
    if (!env().canChangeTrust()) GTEST_SKIP() << "trust cannot be changed here";
    int signals = 0;
    // The signal carries no value. It only says that something changed, and the new state is then
    // read through isTrusted.
    auto subscription = env().trust().subscribeTrustChanges([&] { ++signals; });
    ASSERT_TRUE(env().trust().isTrusted(false));

    env().setTrusted(false);
    EXPECT_TRUE(env().waitUntil([&] { return signals >= 1; }));
    EXPECT_FALSE(env().trust().isTrusted(false));

    env().setTrusted(true);
    EXPECT_TRUE(env().waitUntil([&] { return signals >= 2; }));
    EXPECT_TRUE(env().trust().isTrusted(false));
}

}  // namespace
}  // namespace quorvane::contract
