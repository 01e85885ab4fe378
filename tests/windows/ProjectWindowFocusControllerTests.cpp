/*
 * Runs the window focus controller against a simulated desktop and a virtual clock and checks the
 * steps it records. A focus call first activates the owning application through a counting
 * wrapper, then works on the window and verifies the outcome, and the result lists each step with
 * its message and duration. The fixture spawns the calls as coroutines and drives the loop until
 * their results are in. The tests vary the geometry lease, the life of the process, the number of
 * calls in flight and the time an activation takes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "async/TaskHandle.h"
#include "windows/ProjectWindowFocusController.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// The task is taken by value so that the coroutine owns it while suspended. out is a reference and
// must outlive the coroutine.
Task<void> keep(Task<WindowControlResult> task, std::optional<WindowControlResult>& out) {
    out = co_await std::move(task);
}

// The simulated desktop's applications, counting activations; each activation takes `activationTime` of
// wall-clock time, as a slow activation on the main thread would.
class CountingApplications final : public WorkspaceApplicationsProviding {
public:
    // Both arguments are held by reference, so the wrapped provider and the clock must outlive
    // this object.
    CountingApplications(WorkspaceApplicationsProviding& inner, VirtualClock& clock)
        : inner_(inner), clock_(clock) {}

    DesktopRead<std::vector<RunningApplication>> runningApplications() override {
        return inner_.runningApplications();
    }
    DesktopRead<std::optional<RunningApplication>> frontmostApplication() override {
        return inner_.frontmostApplication();
    }
    bool activate(std::int32_t pid) override {
        // Counts attempts, not successes: an activation that the inner provider refuses still adds
        // one.
        ++activations;
        // The clock moves before the call is forwarded, so the time falls inside the activation
        // and shows up in the duration of that step.
        clock_.setWallNow(WallTime{clock_.wallNow().secondsSinceReferenceDate + activationTime});
        return inner_.activate(pid);
    }
    void launch(std::string_view identifier, LaunchCompletion completion) override {
        inner_.launch(identifier, std::move(completion));
    }
    EventSubscription subscribe(ApplicationEventHandler handler) override {
        return inner_.subscribe(std::move(handler));
    }

    int activations = 0;
    // In seconds, so 0.6 makes an activation last 600 ms.
    double activationTime = 0;

private:
    WorkspaceApplicationsProviding& inner_;
    VirtualClock& clock_;
};

class ProjectWindowFocus : public testing::WindowControlFixture {
protected:
    // Starts with the other application in front and its window focused, so that focusing the
    // target has to change both. These calls go to the desktop itself and are not counted as
    // activations.
    ProjectWindowFocus() {
        other = addWindow({.title = "Other"}, {.name = "Mail"});
        window = addWindow({.title = "Plan"}, {.name = "Editor"});
        desktop.activateApplication(describe(other).processIdentifier);
        desktop.focusWindow(other);
    }

    std::vector<WindowControlResult> focusAll(const std::vector<WindowDescriptor>& windows) {
        // Sized once before spawning: each coroutine keeps a reference to its slot, and growing
        // the vector later would leave those references dangling.
        std::vector<std::optional<WindowControlResult>> results(windows.size());
        std::vector<TaskHandle<void>> handles;
        for (std::size_t i = 0; i < windows.size(); ++i)
            handles.push_back(spawn(main, keep(controller.focusWindow(windows[i]), results[i])));
        // Returns true only when each slot is filled, which the dereferences below rely on.
        drive([&] {
            for (const auto& result : results)
                if (!result) return false;
            return true;
        });
        std::vector<WindowControlResult> all;
        for (auto& result : results) all.push_back(*result);
        return all;
    }
    WindowControlResult focus(const WindowDescriptor& target) { return focusAll({target}).front(); }

    AccessibilityElement other;
    AccessibilityElement window;
    // Read through the lambda at the time the controller asks for it, so a test can set or replace
    // the lease after the controller exists. It starts out null, meaning no lease.
    std::shared_ptr<GeometryWriteLease> lease;
    // Declared before the controller, which keeps the address of this member. Members are built in
    // order of declaration and destroyed in reverse.
    CountingApplications applications{desktop.applications(), clock};
    ProjectWindowFocusController controller{
        service, [this] { return lease; }, {&applications, &pool, &clock}};
};

TEST_F(ProjectWindowFocus, ActivatesTheApplicationAndFocusesTheWindowWithOrWithoutALease) {
    for (const bool withLease : {false, true}) {
        SCOPED_TRACE(withLease ? "valid lease" : "no lease");
        // The first round leaves the target in front, so the starting state is restored before the
        // second one.
        desktop.activateApplication(describe(other).processIdentifier);
        desktop.focusWindow(other);
        lease = withLease ? std::make_shared<GeometryWriteLease>() : nullptr;
        const WindowDescriptor target = describe(window);

        const WindowControlResult result = focus(target);

        EXPECT_TRUE(result.succeeded);
        EXPECT_EQ(result.operation, WindowControlOperation::focus);
        EXPECT_EQ(result.windowID, target.id);
        // An assertion that stops the test, because the lines below index into the steps.
        ASSERT_EQ(result.steps.size(), 7u);
        EXPECT_EQ(result.steps[0].name, "Activate owning application");
        EXPECT_EQ(result.steps[0].message, "success");
        EXPECT_EQ(desktop.frontmostPid(), target.processIdentifier);
    }
    // One per round. The resets above bypass the counting wrapper.
    EXPECT_EQ(applications.activations, 2);
}

TEST_F(ProjectWindowFocus, ALapsedLeaseActivatesNothingAndWritesNothing) {
    lease = std::make_shared<GeometryWriteLease>();
    lease->invalidate();
    // Drops the calls made by the setup, so the empty logs checked below speak for the focus call
    // alone.
    desktop.clearCallLog();

    const WindowControlResult result = focus(describe(window));

    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(applications.activations, 0);
    // The step is recorded as failed although the provider was not called. The checks that only
    // read still run afterwards, while the writing steps are left out.
    EXPECT_EQ(result.steps.front().message, "activation failed");
    EXPECT_EQ(names(result.steps),
              (Names{"Activate owning application", "Validate retained window",
                     "Verify application focused window", "Verify focus within 500 ms"}));
    EXPECT_TRUE(desktop.calls({.kind = SimCallKind::setAttribute}).empty());
    EXPECT_TRUE(desktop.calls({.kind = SimCallKind::performAction}).empty());
    EXPECT_EQ(desktop.frontmostPid(), describe(other).processIdentifier);
}

TEST_F(ProjectWindowFocus, AWindowWhoseProcessEndedStillGetsItsResult) {
    // Described while the process still runs, since the window is gone after the termination.
    const WindowDescriptor target = describe(window);
    desktop.terminateApplication(target.processIdentifier);

    const WindowControlResult result = focus(target);

    EXPECT_FALSE(result.succeeded);
    // With no lease set the activation is attempted. It fails, and the sequence ends once the
    // retained window proves invalid.
    EXPECT_EQ(applications.activations, 1);
    EXPECT_EQ(names(result.steps), (Names{"Activate owning application", "Validate retained window"}));
    EXPECT_EQ(result.steps.front().message, "activation failed");
}

TEST_F(ProjectWindowFocus, TwoCallsInARowEachReturnTheirOwnResult) {
    const WindowDescriptor first = describe(other);
    const WindowDescriptor second = describe(window);

    const std::vector<WindowControlResult> results = focusAll({first, second});

    // Results are stored by position in the argument, so a swap between the two running sequences
    // would show here.
    EXPECT_EQ(results[0].windowID, first.id);
    EXPECT_EQ(results[1].windowID, second.id);
    EXPECT_EQ(applications.activations, 2);
    // The two sequences run side by side; each verifies its own application's focused window.
    EXPECT_TRUE(results[0].succeeded);
    EXPECT_TRUE(results[1].succeeded);
}

TEST_F(ProjectWindowFocus, DurationsCountTheActivationOnTheMainThread) {
    applications.activationTime = 0.6;

    const WindowControlResult result = focus(describe(window));

    EXPECT_TRUE(result.succeeded);
    // 0.6 s of wall-clock time gives 600 ms; the tolerance absorbs floating-point rounding.
    EXPECT_NEAR(result.steps.front().elapsedMilliseconds, 600, 0.01);
    // Passing the 500 ms mark only changes the message, and the result above still counts as a
    // success.
    EXPECT_EQ(result.steps.back().message, "took longer than 500 ms (diagnostic only)");
    EXPECT_GE(result.elapsedMilliseconds, 600);
}

}  // namespace
}  // namespace quorvane
