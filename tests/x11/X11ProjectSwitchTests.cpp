/*
 * Starts real X11 clients, puts their windows into projects, and checks project switches,
 * assignment, routing and setup's guided switch by both the store's records and the windows' own
 * attributes. A test starts its clients, runs the rig's recovery, and then looks windows up by
 * title and assigns them before it exercises the controller. Asynchronous work goes through run(),
 * which waits for a task to end, and keep() carries a task's value out to the test. The window
 * manager acts on requests in its own time, so an expected change of visibility or focus is mostly
 * awaited rather than read once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "app/OnboardingController.h"
#include "app/OnboardingProgressStore.h"
#include "async/TaskHandle.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimUserDefaults.h"
#include "support/TemporaryFolder.h"
#include "ui/models/OnboardingFirstSwitch.h"
#include "x11/X11TestProjects.h"

// A whole project switch against a real server and window manager, in real time.
namespace quorvane::x11test {
namespace {

namespace attr = ax::attribute;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Members are destroyed in reverse order of declaration: the rig goes first, while the folder,
// platform and desktop it was built on still exist, and the log sink goes last, so lines logged
// during teardown still have somewhere to go.
class X11ProjectSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion leaves SetUp at once with rig_ still null. GoogleTest then skips the
        // test body but still calls TearDown, which is why TearDown tests rig_ first.
        ASSERT_TRUE(desktop_.ready());
        rig_ = std::make_unique<testing::WorkspaceRig>(platform_.on(desktop_), temporary_.path(),
                                                       static_cast<std::int32_t>(::getpid()));
    }
    void TearDown() override {
        // Fatal reasons are collected by the rig rather than raised where they occur, so they
        // become test failures here, even when the body's own expectations passed.
        if (rig_)
            for (const std::string& reason : rig_->fatalReasons) ADD_FAILURE() << reason;
    }

    AccessibilityClient& ax() { return desktop_.desktop().accessibility(); }
    WorkspaceController& controller() { return *rig_->controller; }

    // Runs a task to its end from ordinary test code. The assertion inside leaves only this method
    // on a timeout, not the calling test, so callers that need a value check afterwards that it
    // arrived.
    void run(Task<void> task, std::chrono::milliseconds timeout = 60s) {
        bool done = false;
        spawn(desktop_.main(), finish(std::move(task), done));
        ASSERT_TRUE(desktop_.waitUntil([&] { return done; }, timeout));
    }
    // Takes the task by value so that the coroutine's frame owns it across the suspension; the
    // flag is set only after the task has completed.
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }

    // The managed descriptor of the window titled so, once discovery lists it.
    WindowDescriptor managed(const std::string& title) {
        std::optional<WindowDescriptor> found;
        // A new client's window may not be listed yet, so up to 50 rounds let the desktop settle
        // and refresh discovery again. The loop stops after the first round that finds the title;
        // if two windows share it, the later one in the list wins.
        for (int attempt = 0; attempt < 50 && !found; ++attempt) {
            desktop_.settle();
            std::optional<std::vector<WindowDescriptor>> windows;
            run(keep(rig_->discovery->refreshWindows(), windows));
            // If the refresh did not finish in time, the optional is empty and the round simply
            // finds nothing.
            for (const WindowDescriptor& window : windows.value_or(std::vector<WindowDescriptor>{}))
                if (window.title == title) found = window;
        }
        // A fatal assertion cannot be used in a method that returns a value, so a missing window
        // is recorded as a failure and the caller carries on with an empty descriptor.
        EXPECT_TRUE(found.has_value()) << title << " is not managed";
        return found.value_or(WindowDescriptor{});
    }
    // Adapts a task with a result to the Task<void> that run() accepts. The output stays empty
    // until the task completes, so has_value() tells a finished task from one that timed out.
    template <class T>
    static Task<void> keep(Task<T> task, std::optional<T>& out) {
        out = co_await std::move(task);
    }
    // Writes the assignment straight into the store, with manual origin, and asks nothing of the
    // controller. Tests use it for a starting state; those that expect the window to be hidden as
    // a consequence call the controller's assignWindow instead.
    WindowDescriptor assigned(const std::string& title, const ProjectID& project) {
        const WindowDescriptor window = managed(title);
        EXPECT_FALSE(rig_->store.assignWindow(window, project, AssignmentOrigin::manual(), std::nullopt, {}));
        return window;
    }

    // Reads the minimized attribute afresh on each call, which lets it serve as a polling
    // condition. A read that yields no boolean counts as false, so false also covers a window that
    // could not be read.
    bool hidden(const WindowDescriptor& window) {
        const AttributeRead read = ax().copyAttribute(window.accessibilityElement.rawValue, attr::minimized);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }
    bool focused(const WindowDescriptor& window) {
        const AttributeRead read = ax().copyAttribute(window.accessibilityElement.rawValue, attr::focused);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }
    // Position and size are two separate reads; without both there is no frame.
    std::optional<Rect> frameOf(const WindowDescriptor& window) {
        const AttributeRead position =
            ax().copyAttribute(window.accessibilityElement.rawValue, attr::position);
        const AttributeRead size = ax().copyAttribute(window.accessibilityElement.rawValue, attr::size);
        if (!position.get<Point>() || !size.get<Size>()) return std::nullopt;
        return Rect(*position.get<Point>(), *size.get<Size>());
    }
    // Keeps only the performance lines that report a project switch, in the order they were
    // logged, so a test can match the whole sequence.
    std::vector<std::string> completionLines() const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : logs_->entries())
            if (entry.category == "performance" && entry.message.starts_with("Project switch "))
                lines.push_back(entry.message);
        return lines;
    }

    std::shared_ptr<CaptureLogSink> logs_ = std::make_shared<CaptureLogSink>();
    ScopedLogSink scopedLogs_{logs_};
    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
};

// Two projects hold an xterm and a plain client each, and Development has a third client that is
// killed during the switch back. The kill must cost exactly one failed window and leave the rest
// of the switch intact.
TEST_F(X11ProjectSwitch, AToBToAHidesRestoresReframesAndFocusesWhileAKilledClientCountsOneFailure) {
    const std::int32_t schoolTerm = desktop_.startXterm("SchoolTerm");
    const std::int32_t schoolNotes = desktop_.startClient("Notes");
    ASSERT_TRUE(desktop_.open(schoolNotes, {"SchoolNotes", Rect(60, 60, 420, 300)}).has_value());
    const std::int32_t devTerm = desktop_.startXterm("DevTerm");
    const std::int32_t devEditor = desktop_.startClient("Editor");
    ASSERT_TRUE(desktop_.open(devEditor, {"DevEditor", Rect(500, 80, 420, 300)}).has_value());
    const std::int32_t doomed = desktop_.startClient("Doomed");
    ASSERT_TRUE(desktop_.open(doomed, {"DevDoomed", Rect(300, 400, 300, 200)}).has_value());
    ASSERT_NE(schoolTerm, 0);
    ASSERT_NE(devTerm, 0);

    run(rig_->recover());
    ASSERT_EQ(rig_->recovery.state().get(), WorkspaceRecoveryState::ready());
    const WindowDescriptor term = assigned("SchoolTerm", school);
    const WindowDescriptor notes = assigned("SchoolNotes", school);
    const WindowDescriptor devTermWindow = assigned("DevTerm", development);
    const WindowDescriptor editor = assigned("DevEditor", development);
    const WindowDescriptor doomedWindow = assigned("DevDoomed", development);
    // Makes the editor the most recently focused window of Development, so the first switch has a
    // definite window to focus among its three.
    ASSERT_TRUE(rig_->store.recordFocus(editor.id));
    // The school's notes have the focus when the first switch begins.
    desktop_.desktop().applications().activate(schoolNotes);
    // The focus must have arrived before the switch starts, since the switch back is expected to
    // return to the window School had when it was left.
    ASSERT_TRUE(desktop_.waitUntil([&] { return focused(notes); }, 5s));

    // The school terminal was moved after its frame was saved; the switch back puts it where it was.
    const Rect saved = frameOf(term).value_or(Rect());
    // The terminal is made 80 narrower and 60 shorter than saved, both beyond the 24 allowed
    // below, so a switch that left it in this displaced frame would fail the size checks.
    const WindowControlResult moved = rig_->control.restoreFrame(
        term, [] { return true; }, Rect(420, 260, saved.size.width - 80, saved.size.height - 60));
    ASSERT_TRUE(moved.succeeded);
    ASSERT_TRUE(rig_->awaitFrameRecovery(term.id));

    run(controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    EXPECT_EQ(rig_->store.activeProjectID().get(), development);
    EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(term) && hidden(notes); }, 5s));
    EXPECT_FALSE(hidden(devTermWindow));
    EXPECT_FALSE(hidden(editor));
    EXPECT_TRUE(desktop_.waitUntil([&] { return focused(editor); }, 5s))
        << "the target's latest focused window";

    // The doomed client dies once the next minimise batch has begun.
    int batches = 0;
    std::weak_ptr<WorkspaceController> weak = rig_->controller;
    // Installed after the first switch, so the first call counted here belongs to the second one.
    // The weak pointer keeps this callback, held by the rig's visibility, from keeping the
    // controller alive.
    rig_->visibility.setMinimizationLease([&, weak]() -> std::shared_ptr<GeometryWriteLease> {
        if (++batches == 1) {
            ::kill(doomed, SIGKILL);
            // Waiting for the exit makes the order certain: the client is gone before the batch
            // gets its lease and goes on to its windows.
            desktop_.process(doomed)->waitForExit(5s);
        }
        const auto strong = weak.lock();
        // Hands the batch the controller's current window command lease, or none once the
        // controller is gone.
        return strong ? strong->state().windowCommandLease.get() : nullptr;
    });
    run(controller().switchProject(school, std::nullopt, std::make_shared<GeometryWriteLease>()));

    EXPECT_EQ(rig_->store.activeProjectID().get(), school);
    EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(devTermWindow) && hidden(editor); }, 5s));
    EXPECT_FALSE(hidden(term));
    EXPECT_FALSE(hidden(notes));
    const std::optional<Rect> back = frameOf(term);
    ASSERT_TRUE(back.has_value());
    // For a saved origin of (100, 50), x from 97 to 103 and y from 47 to 53 pass.
    EXPECT_NEAR(back->origin.x, saved.origin.x, 3);
    EXPECT_NEAR(back->origin.y, saved.origin.y, 3);
    // At the terminal's character-cell step: at most 3 points larger, less than 24 smaller.
    EXPECT_LE(back->size.width, saved.size.width + 3);
    EXPECT_GT(back->size.width, saved.size.width - 24);
    EXPECT_LE(back->size.height, saved.size.height + 3);
    EXPECT_GT(back->size.height, saved.size.height - 24);
    // One result per switch, so the last one describes the return to School.
    ASSERT_EQ(controller().state().results.get().size(), 2u);
    const ProjectSwitchResult& last = controller().state().results.get().back();
    EXPECT_EQ(last.minimizeResult.failureCount(), 1);
    // Exactly two lines, in this order, and the noun follows the count: "0 window failures" but "1
    // window failure".
    EXPECT_THAT(
        completionLines(),
        ElementsAre(MatchesRegex("Project switch school to development completed in [0-9.]+ ms with 0 "
                                 "window failures"),
                    MatchesRegex("Project switch development to school completed in [0-9.]+ ms with 1 "
                                 "window failure")));
    // The focus lands on the window the school had when it was left, as the window manager reports it.
    EXPECT_EQ(last.focusedWindowID, notes.id);
    EXPECT_TRUE(desktop_.waitUntil([&] { return focused(notes); }, 5s));
    // The count alone would not say which window failed; this ties the failure to the killed
    // client.
    EXPECT_TRUE(std::any_of(
        last.minimizeResult.results.begin(), last.minimizeResult.results.end(), [&](const auto& result) {
            return result.windowID == doomedWindow.id && result.outcome == WindowVisibilityOutcome::failed;
        }));
}

// Assignment and routing of real xterms: the visibility that follows them is the window manager's to carry
// out.
TEST_F(X11ProjectSwitch,
       AnActiveXtermAssignedToAnInactiveProjectIsIconifiedAndComesBackWhenItsRecordIsCleared) {
    ASSERT_NE(desktop_.startXterm("MovingTerm"), 0);
    run(rig_->recover());
    const WindowDescriptor term = assigned("MovingTerm", school);

    std::optional<WorkspaceController::OperationResult> result;
    // Going through the controller, unlike assigned(), also applies the visibility the new project
    // calls for: Development is not active, so the window gets iconified.
    run(keep(controller().assignWindow(term, development), result));
    ASSERT_TRUE(result.has_value());
    // Two layers: the outer optional says that the task finished, and the inner one is empty when
    // the operation reports no error.
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(term); }, 5s));
    EXPECT_EQ(rig_->store.projectID(term.id), development);
    const auto record = rig_->store.recordID(term.id);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(rig_->store.record(*record)->assignmentOrigin.kind, AssignmentOrigin::Kind::manual);
    EXPECT_TRUE(rig_->store.ownsMinimizedState(term.id));
    std::ifstream file(temporary_.path() / "workspace-v1.json");
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The search for the origin starts at this record's id, so a "manual" written earlier in the
    // file cannot satisfy it.
    const std::size_t at = saved.find(record->rawValue.uuidString());
    ASSERT_NE(at, std::string::npos) << "the record is saved";
    EXPECT_NE(saved.find("\"manual\"", at), std::string::npos) << "with manual origin";

    // Emptied first, so that the earlier answer cannot pass for this operation's.
    result.reset();
    run(keep(controller().clearRecordAssignment(*record), result));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(desktop_.waitUntil([&] { return !hidden(term); }, 5s));
    EXPECT_EQ(rig_->store.projectID(term.id), std::nullopt);
}

TEST_F(X11ProjectSwitch, WithRoutingOnANewXtermWithoutARuleJoinsTheActiveProject) {
    run(rig_->recover());
    rig_->store.setAutomaticRoutingEnabled(true);
    // Started only after recovery and with routing already on, so the window counts as a new
    // arrival rather than one found at startup.
    ASSERT_NE(desktop_.startXterm("NewTerm"), 0);
    const WindowDescriptor term = managed("NewTerm");
    EXPECT_EQ(term.bundleIdentifier, "x11.XTerm");

    run(controller().processDiscoveredWindows());
    EXPECT_EQ(rig_->store.projectID(term.id), school);
    const auto& diagnostics = controller().state().routingDiagnostics.get();
    ASSERT_TRUE(diagnostics.contains(term.id));
    EXPECT_EQ(diagnostics.at(term.id), "Automatic \u00B7 project active on admission");
    EXPECT_FALSE(hidden(term));
}

// Setup's guided switch over real xterms in two projects: the first switch iconifies the school's terminal
// and restores the development one; "Return to previous project" brings both back.
TEST_F(X11ProjectSwitch, SetupsFirstSwitchSwapsTheProjectsXtermsAndItsUndoBringsThemBack) {
    ASSERT_NE(desktop_.startXterm("SchoolTerm"), 0);
    ASSERT_NE(desktop_.startXterm("DevTerm"), 0);
    run(rig_->recover());
    const WindowDescriptor schoolTerm = assigned("SchoolTerm", school);
    // Looked up without assigning it, because the controller has to make this assignment for the
    // window to be hidden. The first switch then has a terminal to restore as well as one to hide.
    const WindowDescriptor devTerm = managed("DevTerm");
    std::optional<WorkspaceController::OperationResult> assignedToDevelopment;
    run(keep(controller().assignWindow(devTerm, development), assignedToDevelopment));
    ASSERT_TRUE(assignedToDevelopment.has_value());
    ASSERT_FALSE(assignedToDevelopment->has_value());
    ASSERT_TRUE(desktop_.waitUntil([&] { return hidden(devTerm); }, 10s));
    ASSERT_FALSE(hidden(schoolTerm));

    // Setup walked up to its first-switch step, stored in the preferences.
    SimUserDefaults defaults;
    UserDefaultsOnboardingProgressStore progressStore(defaults);
    OnboardingController onboarding(progressStore, platform_.clock);
    onboarding.setPermissionTrusted(true);
    // Completes the steps in their defined order and stops before firstSwitch, leaving that as the
    // next step; the projects step is completed by its own method.
    for (const OnboardingStep step : OnboardingProgress::stepOrder) {
        if (step == OnboardingStep::firstSwitch) break;
        if (step == OnboardingStep::projects)
            onboarding.completeStepWithShortcuts(step);
        else
            onboarding.completeStep(step);
    }
    OnboardingFirstSwitch firstSwitch(
        {onboarding, rig_->store, rig_->controller, [] { return true; }, [] { return false; }});
    ASSERT_EQ(firstSwitch.target(), development);

    // The outer optional marks a finished task and the inner one carries a message, so an empty
    // inner value means success.
    std::optional<std::optional<std::string>> answer;
    run(keep(firstSwitch.performFirstSwitch(), answer));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(rig_->store.activeProjectID().get(), development);
    EXPECT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::finish);
    // The project that was left is remembered as the way back; returning clears it again.
    EXPECT_EQ(onboarding.progress().get().firstSwitchSource, school);
    EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(schoolTerm) && !hidden(devTerm); }, 10s));

    answer.reset();
    run(keep(firstSwitch.returnToPreviousProject(), answer));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(rig_->store.activeProjectID().get(), school);
    EXPECT_EQ(onboarding.progress().get().firstSwitchSource, std::nullopt);
    EXPECT_TRUE(desktop_.waitUntil([&] { return !hidden(schoolTerm) && hidden(devTerm); }, 10s));
    EXPECT_FALSE(firstSwitch.isWorking().get());
}

// xeyes takes no input (ICCCM input hint false, no WM_TAKE_FOCUS), so no window manager makes it active. As
// the only window of Development, the focus choice's last resort picked it, and three focus steps each
// waited out their deadline before the switch ended with a failed focus ("Some windows could not be moved"
// in setup). Its focus cannot be set, so the choice passes over it.
TEST_F(X11ProjectSwitch, ASwitchToAProjectWhoseOnlyWindowTakesNoInputFocusesNothing) {
    ASSERT_NE(desktop_.startXterm("SchoolTerm"), 0);
    ASSERT_NE(desktop_.startProgram("xeyes", {}), 0);
    run(rig_->recover());
    const WindowDescriptor term = assigned("SchoolTerm", school);
    const WindowDescriptor eyes = managed("xeyes");
    std::optional<WorkspaceController::OperationResult> moved;
    // Assigned through the controller so that xeyes is iconified first; the switch then really has
    // to restore it.
    run(keep(controller().assignWindow(eyes, development), moved));
    ASSERT_TRUE(moved.has_value());
    ASSERT_FALSE(moved->has_value());
    ASSERT_TRUE(desktop_.waitUntil([&] { return hidden(eyes); }, 10s));

    run(controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    EXPECT_EQ(rig_->store.activeProjectID().get(), development);
    EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(term) && !hidden(eyes); }, 10s));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(controller().state().results.get().empty());
    const ProjectSwitchResult& result = controller().state().results.get().back();
    EXPECT_EQ(result.windowFailureCount(), 0);
    // An absent result means that no focus was attempted, which differs from an attempt that
    // failed.
    EXPECT_FALSE(result.focusResult.has_value()) << "no focus of a window that takes no input";
    EXPECT_EQ(result.focusedWindowID, std::nullopt);
}

}  // namespace
}  // namespace quorvane::x11test
