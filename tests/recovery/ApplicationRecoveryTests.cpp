/*
 * Exercises the controller that reunites saved window records with the windows of applications
 * that open late, fail to start or are launched on a retry. The tests run on a simulated desktop
 * with a hand-driven clock and main queue, so nothing happens until a test advances time or drives
 * the queue. Most follow one path: open the saved workspace, become ready, make windows or
 * launches appear, drive until the drain ends, then compare desktop, store and controller state.
 * Timers matter throughout: a wait for windows runs out after 10 s, and registry changes are
 * collected for 100 ms before they are flushed into a pass.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "persistence/WorkspaceMutationController.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "recovery/ApplicationRecoveryFixture.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

// Which window the application of `pid` has focused, by title.
std::optional<std::string> focusedTitle(SimDesktop& desktop, std::int32_t pid) {
    // Asks through the accessibility interface, as another process would, instead of reading the
    // simulation's own state. A failed query and an answer that is no element both give nullopt,
    // so a caller can't tell them apart.
    const auto focused = desktop.accessibility().copyAttribute(AccessibilityElement::application(pid),
                                                               ax::attribute::focusedWindow);
    const auto* element = focused.get<AccessibilityElement>();
    if (element == nullptr) return std::nullopt;
    // The window is dereferenced unchecked: an element returned as focused has to be one the
    // desktop still knows.
    return desktop.window(*element)->title;
}

// Adds nothing to the fixture; it gives the plain tests a suite name of their own, apart from the
// two parameterised suites below that share the same base.
class ApplicationRecovery : public ApplicationRecoverySim {};

// The full late-window path. A runs without windows and waits, B does not run; after 3 s of the 10
// s wait A's windows open, and a single pass binds, places and focuses them.
TEST_F(ApplicationRecovery, WindowsOfARunningApplicationThatAppearLateAreBoundRestoredAndFocused) {
    openSavedWorkspace();
    becomeReady();
    EXPECT_EQ(status(appA), ApplicationRecoveryStatus::waiting());
    EXPECT_EQ(status(appB), ApplicationRecoveryStatus::notRunning());
    EXPECT_TRUE(launcher->launches.empty()) << "only a retry launches";
    // A deadline belongs to a wait, and B has none because it isn't running. An application known
    // just by an "unknown." identifier gets none either.
    EXPECT_FALSE(recovery->deadlines().contains(appB));
    EXPECT_FALSE(recovery->deadlines().contains("unknown.42"));

    advance(3s);
    reopenA();
    // Stops as soon as the change is collected and its flush is pending, before the pass begins.
    // Zeroing saveCount here leaves out the saves made earlier, so the 1 expected below is the
    // recovery's own.
    drive([&] { return recovery->eventToken().has_value(); });
    saveCount = 0;
    // Being bound is not enough to stop at: restoring and focusing follow the binding, and the
    // frames below are settled once the drain is over.
    drive([&] { return bound(recordThree) && !recovery->isDraining(); });

    EXPECT_TRUE(bound(recordOne));
    EXPECT_TRUE(bound(recordTwo));
    const auto one = *windowTitled(pidA, "A one");
    const auto two = *windowTitled(pidA, "A two");
    const auto three = *windowTitled(pidA, "A three");
    EXPECT_TRUE(minimized(two)) << "its project is not active";
    EXPECT_FALSE(minimized(one)) << "the system had minimised it";
    EXPECT_EQ(desktop.window(one)->frame, frameOne);
    EXPECT_EQ(desktop.window(three)->frame, frameThree);
    EXPECT_EQ(focusedTitle(desktop, pidA), "A three") << "focused last";
    EXPECT_EQ(desktop.frontmostPid(), pidA);
    EXPECT_EQ(saveCount, 1) << "one recovery transaction";
    // Recovery clears A's status altogether; there is no "recovered" status to look for. B's stays
    // as it was, since A's pass does not touch it.
    EXPECT_EQ(status(appA), std::nullopt);
    EXPECT_FALSE(recovery->deadlines().contains(appA));
    EXPECT_EQ(status(appB), ApplicationRecoveryStatus::notRunning());
    EXPECT_TRUE(recovery->awaitingApplication().empty());
}

// One retry scenario for B: how it is installed, what happens halfway through its start, and the
// outcome expected at the end.
struct RetryCase {
    std::string name;
    // "failing" is installed but its start ends with ENOENT, while "none" is unknown to the
    // platform. The two must end in different failure domains.
    enum class Install { installed, failing, none } install = Install::installed;
    enum class During { nothing, retryAgain, loseReadiness } during = During::nothing;
    // The status expected once everything has settled; nullopt means that B has none, as after a
    // successful recovery.
    std::optional<ApplicationRecoveryStatus> status;
    bool recovered = false;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure output, where the
// struct would otherwise appear as raw bytes. It has to stay in the namespace of the type.
void PrintTo(const RetryCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture supplies the simulation and WithParamInterface supplies GetParam(), so each case
// starts from a fresh desktop and controller.
class RetryAll : public ApplicationRecoverySim, public ::testing::WithParamInterface<RetryCase> {};

// B is not running; the user retries; B starts in 2 s.
TEST_P(RetryAll, LaunchesAMissingApplicationOnce) {
    // Timeline for an installed B: the launch begins at 0 s, the case's disturbance comes at 1 s,
    // the start completes at 2 s, and a further 200 ms lets the 100 ms collection of registry
    // changes run out.
    const RetryCase& c = GetParam();
    openSavedWorkspace();
    if (c.install != RetryCase::Install::none)
        installB(2s, c.install == RetryCase::Install::failing ? std::optional(ENOENT) : std::nullopt);
    becomeReady();
    recovery->retryAll();
    main.runUntilIdle();
    // An application that isn't installed has no start to wait through, so the waiting status is
    // expected just for the two cases that have one.
    if (c.install != RetryCase::Install::none) {
        EXPECT_EQ(status(appB), ApplicationRecoveryStatus::waiting());
    }
    advance(1s);
    // The second retry falls in the middle of the start. It must find the launch in progress and
    // not begin another, which the list of launches below would show as a second entry.
    if (c.during == RetryCase::During::retryAgain) {
        EXPECT_TRUE(launcher->isApplicationRunning(appB)) << "launching counts as running";
        recovery->retryAll();
    }
    // Losing readiness drops the launch task and the mark that B was tried, but does not stop the
    // process: B still starts at 2 s, while its record stays unbound and its status stays waiting.
    if (c.during == RetryCase::During::loseReadiness) {
        recovery->setRuntimeReady(false);
        EXPECT_EQ(recovery->launchTaskCount(), 0u);
        EXPECT_FALSE(recovery->attemptedBundles().contains(appB)) << "a later pass may try again";
    }
    advance(1s);
    // The launch task can outlast the drain, so both must be over. The second drive below then
    // covers a pass queued by the window that B opened.
    drive([&] { return !recovery->isDraining() && recovery->launchTaskCount() == 0; });
    advance(200ms);
    drive([&] { return !recovery->isDraining(); });

    // Holds for every case, also when B isn't installed: the attempt itself is recorded, whatever
    // comes of it.
    EXPECT_EQ(launcher->launches, std::vector<std::string>{appB});
    EXPECT_EQ(status(appB), c.status);
    EXPECT_EQ(bound(recordB), c.recovered);
    const auto b = pidOf(appB);
    // Depends on the installation and not on the recovery: with readiness lost, B runs although
    // nothing was recovered.
    EXPECT_EQ(b.has_value(), c.install == RetryCase::Install::installed);
    if (c.recovered) {
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(desktop.window(*windowTitled(*b, "B one"))->frame, frameB);
        EXPECT_EQ(desktop.windowsOf(*b).size(), 1u) << "one instance, one window";
    }
    if (c.status && c.status->kind == ApplicationRecoveryStatus::Kind::launchFailed) {
        EXPECT_FALSE(recovery->deadlines().contains(appB)) << "a failed launch ends the wait";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryAll,
    ::testing::Values(RetryCase{"startsIn2s", RetryCase::Install::installed, RetryCase::During::nothing,
                                std::nullopt, true},
                      RetryCase{"programMissing", RetryCase::Install::failing, RetryCase::During::nothing,
                                ApplicationRecoveryStatus::launchFailed("generic", ENOENT)},
                      RetryCase{"notInstalled", RetryCase::Install::none, RetryCase::During::nothing,
                                ApplicationRecoveryStatus::launchFailed("Quorvane.ApplicationLaunch", 1)},
                      RetryCase{"twoRetriesDuringTheStart", RetryCase::Install::installed,
                                RetryCase::During::retryAgain, std::nullopt, true},
                      RetryCase{"readinessLostDuringTheLaunch", RetryCase::Install::installed,
                                RetryCase::During::loseReadiness, ApplicationRecoveryStatus::waiting(),
                                false}),
    [](const auto& info) { return info.param.name; });

// How A's windows come back and what restoring them gives. Unless a case says otherwise "A one" (active
// project) opens minimised with the system's claim, "A two" (inactive) and "A three" (active, focused last)
// open visible.
struct RestoreCase {
    // Also the name of the generated test, so it must be unique in the suite and contain just
    // letters, digits and underscores.
    std::string name;
    // Whether the record of "A one" carries Quorvane's claim to have minimised the window. With
    // the claim recovery may show the window again; without it the window counts as minimised by
    // the user and is left so.
    bool oneOwned = true;
    bool oneMinimized = true;
    bool twoMinimized = false;
    bool threeIgnoresFrames = false;
    // Pauses and resumes the store's geometry while "A three" is being restored, which makes the
    // rest of that pass's placing and focusing out of date.
    bool displaysChangeDuringThePass = false;
    bool layoutPlacesWindows = false;  // a layout collaborator that answers no result
    bool focusPreset = false;          // the active project's layout shows one window
    // Expected:
    bool oneMinimizedAfter = false;
    // False when the window stays minimised or when a layout is in charge of the frames, since the
    // saved frame is not applied in either case.
    bool oneGetsSavedFrame = true;
    // Title of the focused window if A is in front; nullopt if recovery leaves the focus alone.
    std::optional<std::string> focused = "A three";
    std::optional<std::string> threeFailure{};
    // Writes of the minimised attribute, not the end state: "A two" ends minimised in every case,
    // but one that was already so must get 0 writes.
    int twoMinimizeWrites = 1;
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.name;
}

class RestoreRecovered : public ApplicationRecoverySim, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreRecovered, PutsEachWindowIntoItsRecordsState) {
    const RestoreCase& c = GetParam();
    oneOwned = c.oneOwned;
    if (c.layoutPlacesWindows) useScriptedLayout();
    openSavedWorkspace();
    if (c.focusPreset) {
        // Works on a copy of the list, because updateProjectLayout changes the store's list while
        // the loop runs. Inside this block the name hides the fixture's `layouts`, which the
        // checks at the end use.
        const std::vector<ProjectLayoutConfiguration> layouts = store().projectLayouts().get();
        for (ProjectLayoutConfiguration layout : layouts)
            if (layout.projectID == school) {
                layout.preset = LayoutPreset::focus;
                ASSERT_EQ(store().updateProjectLayout(layout), std::nullopt);
            }
    }
    becomeReady();
    SimWindow reopened;
    // Sets both flags from the one value, so in the failing case "A three" accepts neither its
    // saved position nor its size.
    reopened.behaviour.ignoresMoves = reopened.behaviour.ignoresResizes = c.threeIgnoresFrames;
    reopenA({.minimized = c.oneMinimized}, {.minimized = c.twoMinimized}, reopened);
    settle();
    if (c.displaysChangeDuringThePass) {
        // Fires when an attribute of "A three" is set, so the change lands inside the restore. It
        // is posted to the main queue and not made within the accessibility call, so it runs
        // between two steps of the pass.
        desktop.onCall({.kind = SimCallKind::setAttribute, .element = *windowTitled(pidA, "A three")},
                       [this] {
                           main.post([this] {
                               store().pauseGeometry();
                               store().resumeGeometry();
                           });
                       });
    }
    // A pending event token means that another pass may follow, so the state is compared only when
    // binding, drain and flush are all finished.
    drive([&] { return bound(recordThree) && !recovery->isDraining() && !recovery->eventToken(); });

    const auto one = *windowTitled(pidA, "A one");
    const auto two = *windowTitled(pidA, "A two");
    EXPECT_EQ(minimized(one), c.oneMinimizedAfter);
    EXPECT_EQ(desktop.window(one)->frame == frameOne, c.oneGetsSavedFrame);
    // A claim may survive just on a window that is still minimised. Claimed and shown gives true
    // && false = false; claimed and left minimised by the focus layout gives true && true = true;
    // minimised by the user gives false && true = false.
    EXPECT_EQ(store().record(recordOne)->quorvaneOwnedMinimizedState, c.oneOwned && c.oneMinimizedAfter)
        << "no claim is left on a shown window";
    EXPECT_TRUE(minimized(two));
    // Filters the recorded calls by kind, attribute and element, so frame writes and the
    // minimising of other windows don't count.
    EXPECT_EQ(desktop
                  .calls({.kind = SimCallKind::setAttribute,
                          .name = std::string(ax::attribute::minimized),
                          .element = two})
                  .size(),
              static_cast<std::size_t>(c.twoMinimizeWrites));
    // A's focused window matters only while A is frontmost. If another application is in front the
    // result is nullopt, which is what the cases without a focus expect.
    EXPECT_EQ(desktop.frontmostPid() == pidA ? focusedTitle(desktop, pidA) : std::nullopt, c.focused);
    const auto& failures = recovery->operationFailures().get();
    const auto threeFailure = failures.find(recordThree);
    // Turns a missing entry into nullopt, so one comparison covers both "no failure" and the exact
    // text.
    EXPECT_EQ(threeFailure == failures.end() ? std::nullopt : std::optional(threeFailure->second),
              c.threeFailure);
    EXPECT_FALSE(failures.contains(recordOne));
    EXPECT_TRUE(recovery->awaitingApplication().empty());
    EXPECT_EQ(saveCount, 1);
    if (c.layoutPlacesWindows) {
        ASSERT_FALSE(layouts->requests.empty()) << "the pass asks for a membership layout";
        // A passive request is the one that follows a change of membership. As the scripted layout
        // answers no result, "A three" must also not fall back to its saved frame.
        EXPECT_EQ(layouts->requests.back().intent, LayoutApplicationIntent::passive);
        EXPECT_NE(desktop.window(*windowTitled(pidA, "A three"))->frame, frameThree);
    }
}

// Each case names only what differs from the defaults in RestoreCase. In
// "staleClaimOnAVisibleWindowIsDropped", for instance, the claim stays true while "A one" opens
// visible, so the window needs no showing, yet the claim must be gone afterwards.
INSTANTIATE_TEST_SUITE_P(Cases, RestoreRecovered,
                         ::testing::Values(RestoreCase{.name = "systemMinimisedComesBackWithItsFrame"},
                                           RestoreCase{.name = "inactiveAlreadyMinimisedIsLeftAlone",
                                                       .twoMinimized = true,
                                                       .twoMinimizeWrites = 0},
                                           RestoreCase{.name = "userMinimisedStaysMinimised",
                                                       .oneOwned = false,
                                                       .oneMinimizedAfter = true,
                                                       .oneGetsSavedFrame = false},
                                           RestoreCase{.name = "staleClaimOnAVisibleWindowIsDropped",
                                                       .oneMinimized = false},
                                           RestoreCase{.name = "failedFrameStillTakesTheFocus",
                                                       .threeIgnoresFrames = true,
                                                       .threeFailure = "Could not apply saved frame."},
                                           RestoreCase{.name = "layoutPlacesTheWindowsNothingIsFocused",
                                                       .layoutPlacesWindows = true,
                                                       .oneGetsSavedFrame = false,
                                                       .focused = std::nullopt},
                                           RestoreCase{.name = "focusLayoutLeavesAnUnshownWindowMinimised",
                                                       .layoutPlacesWindows = true,
                                                       .focusPreset = true,
                                                       .oneMinimizedAfter = true,
                                                       .oneGetsSavedFrame = false,
                                                       .focused = std::nullopt},
                                           RestoreCase{.name = "displaysChangedNothingIsFocused",
                                                       .displaysChangeDuringThePass = true,
                                                       .focused = std::nullopt,
                                                       .threeFailure = "Could not apply saved frame."}),
                         [](const auto& info) { return info.param.name; });

// The save that ends the recovery transaction fails: every awaiting window's record shows it, also "A two",
// whose restore did nothing; the forced ownership save of "A one" inside the transaction still landed.
TEST_F(ApplicationRecovery, AFailedSaveAtTheTransactionsEndIsShownOnEveryAwaitingRecord) {
    openSavedWorkspace();
    becomeReady();
    bool ended = false;
    // Arms one failing write at the first moment the depth returns to 0, before the transaction's
    // end saves. The exchange lets this happen once; a later transaction would otherwise arm a
    // second failure.
    const Connection ending =
        rig.mutations.subscribe(rig.mutations.recoveryTransactionDepth(), [&](const std::int64_t& depth) {
            if (depth == 0 && !std::exchange(ended, true)) rig.replacer.failingWrites = 1;
        });
    // Baseline for the count below. The failed write is not counted, so the ownership save alone
    // gives writes + 1.
    const int writes = rig.replacer.workspaceWrites;
    reopenA({.minimized = true}, {.minimized = true});
    drive([&] { return ended && !recovery->isDraining() && !recovery->eventToken(); });

    EXPECT_EQ(rig.replacer.failingWrites, 0) << "the end's save was attempted";
    EXPECT_EQ(rig.replacer.workspaceWrites, writes + 1) << "only the ownership save of \"A one\" landed";
    EXPECT_FALSE(minimized(*windowTitled(pidA, "A one")));
    const auto& failures = recovery->operationFailures().get();
    for (const WindowRecordID& record : {recordOne, recordTwo, recordThree}) {
        ASSERT_TRUE(failures.contains(record));
        EXPECT_EQ(failures.at(record), "Could not save recovered state.");
    }
    // B's record was not part of this recovery, so the failed save must not be reported on it.
    EXPECT_FALSE(failures.contains(recordB));
}

// The store refuses a binding whose window another record took meanwhile (here an observer of the matching
// diagnostics binds it to B's record): every candidate record shows it, nothing is restored and the status
// stays.
TEST_F(ApplicationRecovery, ARefusedBindingIsShownOnEveryCandidateRecord) {
    openSavedWorkspace();
    becomeReady();
    // Doubles as the guard that makes the observer act once and as the window that the final
    // checks look up.
    std::optional<WindowIdentifier> taken;
    const Connection matching =
        rig.mutations.recoveryDiagnostics().subscribeToMatchingReasons([&](const auto&) {
            const auto& results = recovery->matchingResults().get();
            const auto found = results.find(appA);
            // The observer can run before A has any matches, so it waits for the first non-empty
            // result.
            if (taken || found == results.end() || found->second.matches.empty()) return;
            taken = found->second.matches.front().windowID;
            // Runs inside the notification, between matching and binding. By the time the
            // controller binds its first match, the window already belongs to recordB and the
            // store refuses.
            EXPECT_TRUE(store().bindWindow(*taken, recordB).hasValue());
        });
    reopenA();
    drive([&] { return taken && !recovery->isDraining() && !recovery->eventToken(); });

    const auto& failures = recovery->operationFailures().get();
    for (const WindowRecordID& record : {recordOne, recordTwo, recordThree}) {
        ASSERT_TRUE(failures.contains(record));
        EXPECT_EQ(failures.at(record), "Could not bind recovered window.");
    }
    EXPECT_EQ(store().recordID(*taken), recordB);
    EXPECT_TRUE(minimized(*windowTitled(pidA, "A one"))) << "nothing restored";
    EXPECT_FALSE(minimized(*windowTitled(pidA, "A two")))
        << "its project is not active, yet it was not hidden";
    // The refusal leaves A without a bound record, so the wait is not over. The three matches are
    // kept as well and can still be shown to the user.
    EXPECT_EQ(status(appA), ApplicationRecoveryStatus::waiting());
    EXPECT_EQ(recovery->matchingResults().get().at(appA).matches.size(), 3u);
    EXPECT_TRUE(recovery->awaitingApplication().empty());
}

// Three entry points in turn: routing snapshots, project activations and retries of single
// records. The first two are ignored until the runtime is ready; becoming ready then makes up for
// what was missed.
TEST_F(ApplicationRecovery, SnapshotsActivationsAndRecordRetriesFollowReadiness) {
    openSavedWorkspace();
    // Hands the registry's present windows to the controller and runs the handler to its end, so
    // the checks after it see its full effect.
    const auto snapshot = [&] {
        std::vector<WindowDescriptor> windows = rig.discovery->managedWindows().get();
        run(recovery->handleRoutingSnapshot(std::move(windows), WindowRoutingTrigger::discovery,
                                            std::nullopt));
    };
    reopenA();
    settle();
    snapshot();
    EXPECT_TRUE(recovery->matchingResults().get().empty()) << "a snapshot while not ready is dropped";
    EXPECT_FALSE(bound(recordOne));
    recovery->handleProjectActivation(school);
    EXPECT_EQ(recovery->activatedProjectID(), std::nullopt);

    becomeReady();
    EXPECT_TRUE(bound(recordThree));
    // Readiness itself takes up the active project, although the activation announced earlier was
    // dropped.
    EXPECT_EQ(recovery->activatedProjectID(), school);
    const auto attempted = recovery->attemptedBundles();
    recovery->handleProjectActivation(school);
    EXPECT_EQ(recovery->attemptedBundles(), attempted) << "the same project runs no second pass";
    recovery->handleProjectActivation(development);
    // A different project starts a new set of attempts. B was a candidate for the first project
    // and must not be carried over.
    EXPECT_EQ(recovery->activatedProjectID(), development);
    EXPECT_FALSE(recovery->attemptedBundles().contains(appB)) << "B has no record in development";
    drive([&] { return !recovery->isDraining(); });

    // A bound record's retry rescans, restores its window again and ends.
    recovery->retryRecord(recordThree);
    // The record is listed as awaiting at once, before any queued work runs, and leaves the list
    // when the pass ends.
    EXPECT_EQ(recovery->awaitingApplication().count(recordThree), 1u);
    EXPECT_TRUE(recovery->retryBundles().contains(appA));
    drive([&] { return !recovery->isDraining(); });
    EXPECT_TRUE(recovery->retryBundles().empty());
    EXPECT_TRUE(recovery->awaitingApplication().empty());
    EXPECT_TRUE(bound(recordThree));

    // The queue is compared with its state just before the call, so the check holds whatever was
    // in it.
    const auto before = recovery->queuedBundles();
    recovery->retryRecord(WindowRecordID{*Uuid::parse("00000000-0000-0000-0000-0000000000C0")});
    EXPECT_EQ(recovery->queuedBundles(), before) << "records without a lasting identifier are not retried";
    EXPECT_FALSE(recovery->isDraining());
}

// What a recovery request asks of the layout when it ends: a retry of bound records among other
// applications reapplies the layout once and asks for no membership layout; an empty request only asks for
// a membership layout.
TEST_F(ApplicationRecovery, ARequestEndsWithOneReapplyWhenItHeldARetry) {
    useScriptedLayout();
    openSavedWorkspace();
    reopenA();
    becomeReady();
    ASSERT_TRUE(bound(recordThree));
    // Gives the intents of the requests made from index `first` on, which keeps earlier layout
    // requests, such as those of the first recovery, out of the comparison.
    const auto intentsSince = [&](std::size_t first) {
        std::vector<LayoutApplicationIntent> intents;
        for (std::size_t n = first; n < layouts->requests.size(); ++n)
            intents.push_back(layouts->requests[n].intent);
        return intents;
    };

    // Both retries are made before the main queue runs, so they gather into one request. That is
    // why a single reapply is expected and not one per record.
    std::size_t first = layouts->requests.size();
    recovery->retryRecord(recordThree);  // bound: rescans and restores again
    recovery->retryRecord(recordB);      // unbound: B is launched
    EXPECT_EQ(recovery->queuedBundles(), (std::set<std::string>{appA, appB})) << "one request holds both";
    drive([&] {
        return !recovery->isDraining() && recovery->launchTaskCount() == 0 && !recovery->eventToken();
    });
    EXPECT_EQ(intentsSince(first), std::vector{LayoutApplicationIntent::reapply});
    EXPECT_TRUE(recovery->retryBundles().empty());

    first = layouts->requests.size();
    run(recovery->requestRecovery({}));
    EXPECT_EQ(intentsSince(first), std::vector{LayoutApplicationIntent::passive});
}

// Failure texts carry a domain because codes overlap: ENOENT is 2 under "generic", and 2 is also
// the code used under "Quorvane.ApplicationLaunch" for a start that failed without a system error.
TEST_F(ApplicationRecovery, LaunchFailureTextsNameTheirDomain) {
    EXPECT_EQ(
        message(ApplicationRecoveryStatus::launchFailed("generic", ENOENT)),
        "Application launch failed: generic, code 2. Check that the application is installed and can be "
        "opened.");
    const auto notFound = applicationLaunchFailure({LaunchError::applicationNotFound});
    ASSERT_TRUE(notFound.has_value());
    EXPECT_EQ(notFound->domain, "Quorvane.ApplicationLaunch");
    EXPECT_EQ(notFound->code, 1);
    EXPECT_EQ(notFound->description, "The application is not installed or cannot be found.");
    // An identifier that is refused and an application that isn't found give equal failures, so
    // the user sees one text for both.
    EXPECT_EQ(applicationLaunchFailure({LaunchError::invalidIdentifier}), notFound);
    const auto ended = applicationLaunchFailure({LaunchError::launchFailed, 0});
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->domain, "Quorvane.ApplicationLaunch");
    EXPECT_EQ(ended->code, 2);
    // A default result means that nothing went wrong and must not be turned into a failure.
    EXPECT_EQ(applicationLaunchFailure({}), std::nullopt);

    // Identifiers from the workspace file reach the platform only when an application could have them.
    WorkspaceApplicationLauncher direct(desktop.applications());
    // An empty string, a path with arguments, a command separator and a command substitution. All
    // are turned down before the platform sees them, hence the check that no launch is under way.
    for (const std::string identifier : {"", "../bin/sh -c reboot", "org.example.A;reboot", "$(id)"}) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(isPlausibleApplicationIdentifier(identifier));
        EXPECT_EQ(run(direct.launchApplication(identifier)), notFound);
        EXPECT_FALSE(desktop.applications().isLaunching(identifier));
    }
    // Upper case, digits, underscore and hyphen occur in real identifiers and must pass.
    EXPECT_TRUE(isPlausibleApplicationIdentifier("x11.XTerm"));
    EXPECT_TRUE(isPlausibleApplicationIdentifier("org.gnome.Terminal_2-x"));
}

// A timeout ends the wait but not the recovery: windows that open later still arrive as a registry
// change, and binding them clears the timed-out status.
TEST_F(ApplicationRecovery, AWaitWithoutWindowsTimesOutAndALaterRegistryChangeStillRecovers) {
    openSavedWorkspace();
    becomeReady();
    advance(10s);
    EXPECT_EQ(status(appA), ApplicationRecoveryStatus::timedOut());
    recovery->handleApplicationLaunch(appA);
    EXPECT_EQ(status(appA), ApplicationRecoveryStatus::timedOut()) << "a launch alone does not wait again";

    reopenA();
    drive([&] { return bound(recordThree) && !recovery->isDraining(); });
    EXPECT_EQ(status(appA), std::nullopt);
}

// A deadline or flush that fell due before it was cancelled runs late; it must not act on the wait or the
// flush that replaced it.
TEST_F(ApplicationRecovery, LateDeadlinesAndFlushesActOnlyWhileTheirTokenIsCurrent) {
    openSavedWorkspace();
    becomeReady();
    // Copied, because the retry below replaces the entry in the map.
    const Uuid first = recovery->deadlines().at(appA);
    // Moves the clock alone, without running the main queue, so the expiry is already on its way
    // when the retry cancels it.
    clock.advance(10s);                // the expiry is posted, not run
    recovery->retryRecord(recordOne);  // restarts A's wait
    const Uuid second = recovery->deadlines().at(appA);
    ASSERT_NE(first, second);
    // The old expiry runs now and finds `second` in place of `first`. Without that comparison it
    // would time out a wait that has just begun.
    main.runUntilIdle();
    EXPECT_EQ(recovery->deadlines().at(appA), second);
    EXPECT_EQ(status(appA), ApplicationRecoveryStatus::waiting());
    advance(10s);
    EXPECT_EQ(status(appA), ApplicationRecoveryStatus::timedOut()) << "the new wait still expires";

    drive([&] { return !recovery->isDraining() && !recovery->eventToken(); });  // the retry's rescan

    ManagedWindowRegistryChange change;
    change.addedWindowIDs = {WindowIdentifier{1, 1}};
    change.affectedBundleIdentifiers = {"org.example.X"};
    recovery->handleRegistryChange(change);
    // The same trick with the flush: 100 ms pass and it is posted, then readiness is withdrawn
    // before it can run.
    clock.advance(100ms);  // the flush is posted, not run
    recovery->setRuntimeReady(false);
    change.affectedBundleIdentifiers = {"org.example.Y"};
    recovery->handleRegistryChange(change);
    // Losing readiness drops the flush but not the applications collected for it, and changes go
    // on being collected meanwhile.
    EXPECT_EQ(recovery->eventBundles(), (std::set<std::string>{"org.example.X", "org.example.Y"}));
    recovery->setRuntimeReady(true);  // queues the collected applications
    recovery->handleRegistryChange(change);
    const auto pending = recovery->eventToken();
    ASSERT_TRUE(pending.has_value());
    main.runUntilIdle();
    EXPECT_EQ(recovery->eventToken(), pending) << "the late flush left the new one pending";
    EXPECT_TRUE(recovery->eventBundles().contains("org.example.Y")) << "not taken by the late flush";
}

// The first change starts the 100 ms and the second, 50 ms later, joins it without starting again:
// the same token is pending, and a further 50 ms end it. Restarting at each change could put off
// recovery for as long as windows keep changing.
TEST_F(ApplicationRecovery, ChangesWithin100MillisecondsFlushOnce) {
    openSavedWorkspace();
    becomeReady();
    ManagedWindowRegistryChange added;
    added.addedWindowIDs = {WindowIdentifier{1, 1}};
    added.affectedBundleIdentifiers = {"org.example.X"};
    // Changed windows without any added or removed. B counts because its record is unbound;
    // "org.example.Y" has no record and is left out.
    ManagedWindowRegistryChange changedOnly;
    changedOnly.changedWindowIDs = {WindowIdentifier{1, 2}};
    changedOnly.affectedBundleIdentifiers = {"org.example.Y", appB};
    const auto log = std::make_shared<CaptureLogSink>();
    const ScopedLogSink sink{log};
    recovery->handleRegistryChange(added);
    const auto token = recovery->eventToken();
    advance(50ms);
    recovery->handleRegistryChange(changedOnly);
    std::vector<std::string> lines;
    // Other messages may be logged in the meantime, so the lines are picked by category and
    // beginning.
    for (const LogEntry& entry : log->entries())
        if (entry.category == "windowing" && entry.message.starts_with("Layout membership"))
            lines.push_back(entry.message);
    EXPECT_EQ(
        lines,
        std::vector<std::string>{"Layout membership event: added=1, removed=0, eligibility=0, ready=true, "
                                 "draining=false"})
        << "only a change of membership is logged";
    EXPECT_EQ(recovery->eventToken(), token);
    EXPECT_EQ(recovery->eventBundles(), (std::set<std::string>{"org.example.X", appB}))
        << "a change without membership change counts only applications with unbound records";
    EXPECT_EQ(scheduler->pendingCount(), 2u) << "A's wait and one flush";
    advance(50ms);
    EXPECT_EQ(recovery->eventToken(), std::nullopt);
    EXPECT_TRUE(recovery->eventBundles().empty());
    drive([&] { return !recovery->isDraining(); });

    // A rescan that finds the registry as it was names no window: it queues nothing, so the rescan inside
    // a pass's own layout request cannot start the pass again.
    refresh();
    EXPECT_EQ(recovery->eventToken(), std::nullopt);
    EXPECT_TRUE(recovery->eventBundles().empty());
}

TEST_F(ApplicationRecovery, ReadinessOffCancelsDeadlinesAndKeepsTheQueues) {
    openSavedWorkspace();
    becomeReady();
    // Keeps an admission from the ready period. Work that holds one can tell that readiness was
    // lost since, so it must turn invalid together with the current one.
    const auto lease = recovery->runtimeAdmission();
    ManagedWindowRegistryChange added;
    added.addedWindowIDs = {WindowIdentifier{1, 1}};
    added.affectedBundleIdentifiers = {"org.example.X"};
    recovery->handleRegistryChange(added);
    recovery->setRuntimeReady(false);
    EXPECT_FALSE(lease->isValid());
    EXPECT_FALSE(recovery->runtimeAdmission()->isValid());
    EXPECT_TRUE(recovery->deadlines().empty());
    EXPECT_EQ(recovery->eventToken(), std::nullopt);
    // Covers both timers, A's wait and the pending flush; a timer left behind would fire while the
    // controller isn't ready.
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    EXPECT_EQ(recovery->eventBundles(), (std::set<std::string>{"org.example.X"}));
    EXPECT_EQ(status(appA), ApplicationRecoveryStatus::waiting()) << "statuses stay";

    run(recovery->waitUntilIdle());
    recovery->setRuntimeReady(true);
    // Readiness brings a valid admission again, and the collected applications move from the event
    // set to the queue.
    EXPECT_TRUE(recovery->runtimeAdmission()->isValid());
    EXPECT_TRUE(recovery->eventBundles().empty()) << "queued again on readiness";
    EXPECT_TRUE(recovery->deadlines().contains(appA)) << "a running application waits again";
}

// A slow start holds the controller only weakly: dropped meanwhile, it goes at once, and the launch's end
// later touches nothing.
TEST_F(ApplicationRecovery, ALaunchInProgressDoesNotKeepTheControllerAlive) {
    openSavedWorkspace();
    installB(5s);
    becomeReady();
    recovery->retryAll();
    // The drain ends while the launch goes on, so the one remaining task is all that could still
    // hold the controller.
    drive([&] { return !recovery->isDraining(); });
    ASSERT_EQ(recovery->launchTaskCount(), 1u);
    const std::weak_ptr<ApplicationRecoveryController> weak = recovery;
    // Releases the fixture's pointer. If the launch owned the controller, `weak` would stay alive
    // until the 5 s start ended.
    recovery.reset();
    EXPECT_TRUE(weak.expired());
    advance(6s);
    EXPECT_TRUE(pidOf(appB).has_value()) << "the application still started";
}

TEST_F(ApplicationRecovery, StopWaitsForTheDrainAndTheSaves) {
    openSavedWorkspace();
    becomeReady();
    reopenA();
    // Stops in the middle of a drain, which is the case where there is work to wait for.
    drive([&] { return recovery->isDraining(); });
    bool stopped = false;
    // Begins the stop without waiting for it; `stopped` turns true when it completes. The
    // controller refuses new work at once, while the running pass may finish and close its
    // transaction.
    start(recovery->stop(), stopped);
    main.runUntilIdle();
    EXPECT_TRUE(recovery->stopped().get());
    EXPECT_FALSE(recovery->runtimeIsReady().get());
    EXPECT_TRUE(recovery->deadlines().empty());
    drive([&] { return stopped; });
    EXPECT_FALSE(recovery->isDraining());
    EXPECT_EQ(rig.mutations.recoveryTransactionDepth().get(), 0);

    // Stopping is final: neither readiness, a retry nor a registry change may queue anything
    // afterwards.
    recovery->setRuntimeReady(true);
    recovery->retryAll();
    ManagedWindowRegistryChange added;
    added.addedWindowIDs = {WindowIdentifier{1, 1}};
    added.affectedBundleIdentifiers = {appA};
    recovery->handleRegistryChange(added);
    EXPECT_FALSE(recovery->runtimeIsReady().get());
    EXPECT_TRUE(recovery->queuedBundles().empty());
    EXPECT_EQ(recovery->eventToken(), std::nullopt);
}

}  // namespace
}  // namespace quorvane::testing
