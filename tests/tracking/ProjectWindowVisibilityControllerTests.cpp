/*
 * Runs minimise and restore batches on project windows of a simulated desktop and checks their
 * outcomes, step names, ownership and number of saves. A test makes windows with window(), hands a
 * controller task to run() and compares what the batch reports with what the desktop, the store
 * and the last save hold. Hooks on accessibility calls and scripted save results put a failure at
 * a chosen point of a batch, so they have to be in place before run() starts it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/TaskHandle.h"
#include "model/VirtualProject.h"
#include "persistence/ScriptedPersistence.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/AccessibilityNames.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "windows/WindowControlFixture.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Outcome = WindowVisibilityOutcome;
using Names = std::vector<std::string>;

// The steps of a minimise that succeeds at its first wait, in order. Tests compare the whole list,
// so an added, missing or reordered step fails them.
const Names kMinimizeSteps{
    "Validate retained window",   "Read initial minimised state", "Check minimised state is writable",
    "Write minimised state true", "Verify minimised state",       "Wait for minimised state change"};
const Names kRestoreSteps{
    "Validate retained window",    "Read initial minimised state", "Check minimised state is writable",
    "Write minimised state false", "Verify minimised state",       "Wait for minimised state change"};

Task<void> keep(Task<WindowVisibilityBatchResult> task, std::optional<WindowVisibilityBatchResult>& out) {
    out = co_await std::move(task);
}

// Wires the controller to a real store with scripted saves, on top of the simulated windows.
// Members are built in the order of their declaration and later ones take references to earlier
// ones, so store, mutations, client, visibility and controller must keep their order.
class VisibilityBatch : public testing::WindowControlFixture {
protected:
    // A window of a new application, observed and assigned to `project` (none: observed only).
    WindowDescriptor window(const char* project = "school", SimWindow properties = {}) {
        const WindowDescriptor descriptor = describe(addWindow(std::move(properties)));
        store->recordObservedWindow(descriptor);
        if (project) {
            EXPECT_EQ(store->assignWindow(descriptor, ProjectID{project}, AssignmentOrigin::manual(),
                                          std::nullopt, {}),
                      std::nullopt);
        }
        return descriptor;
    }
    static AccessibilityElement element(const WindowDescriptor& window) {
        return window.accessibilityElement.rawValue;
    }

    // Spawns the batch on the main executor and drives until its result is stored. With
    // `cancelFirst` the cancel comes before drive(), so the batch meets it at its start and not
    // halfway through a window.
    WindowVisibilityBatchResult run(Task<WindowVisibilityBatchResult> batch, bool cancelFirst = false) {
        std::optional<WindowVisibilityBatchResult> out;
        const TaskHandle<void> handle = spawn(main, keep(std::move(batch), out));
        if (cancelFirst) handle.cancel();
        drive([&] { return out.has_value(); });
        return *out;
    }

    static Names stepNames(const WindowVisibilityResult& result) {
        Names all;
        for (const auto& step : result.steps) all.push_back(step.name);
        return all;
    }
    bool owned(const WindowDescriptor& window) const { return store->ownsMinimizedState(window.id); }
    // Needs a window that has a record: both lookups are dereferenced, so a window made with a
    // null project cannot be passed.
    std::optional<PendingMinimize> pending(const WindowDescriptor& window) const {
        return store->record(*store->recordID(window.id))->pendingMinimize;
    }

    void TearDown() override {
        for (const std::string& reason : fatalReasons) ADD_FAILURE() << reason;
    }

    // Declared before the store, whose callback pushes into it, so it is built before the store
    // and destroyed after it.
    std::vector<std::string> fatalReasons;
    std::unique_ptr<ProjectStore> store = std::make_unique<ProjectStore>(
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock, uuids, desktop.processes(),
                                  [this](const std::string& reason) { fatalReasons.push_back(reason); }});
    std::shared_ptr<testing::ScriptedPersistence> persistence =
        std::make_shared<testing::ScriptedPersistence>();
    WorkspaceMutationController mutations{main, *store, persistence};
    SystemWindowVisibilityAccessibilityClient client{desktop.accessibility()};
    // With these timings a minimise that does not show up is given up after 8 reads at 80 ms
    // intervals, 640 ms at most, which is short of the 1 s delay used by the late test.
    WindowVisibilityService visibility{client, 0.08, 0.6, {&clock, &sleeper, &uuids}};
    ProjectWindowVisibilityController controller{*store, mutations, visibility, {&pool, &clock, &uuids}};
};

// Admission is checked again close to the write, not just when the batch starts: losing the lease
// halfway stops the current window and the ones after it, while the finished one keeps its result.
TEST_F(VisibilityBatch, ARequestLeaseLostAtWindowTwoOfThreeStopsBeforeItsWrite) {
    const std::vector<WindowDescriptor> windows{window(), window(), window()};
    auto request = std::make_shared<GeometryWriteLease>();
    // The writable check is the last step before the write, so the lease is lost at the latest
    // point that must still prevent it.
    desktop.onCall({.kind = SimCallKind::isAttributeSettable,
                    .name = std::string(ax::attribute::minimized),
                    .element = element(windows[1])},
                   [&] { request->invalidate(); });
    const WindowVisibilityBatchResult batch = run(controller.minimizeWindows(windows, request));

    ASSERT_EQ(batch.results.size(), 3u);
    EXPECT_EQ(batch.operation, WindowVisibilityOperation::minimize);
    EXPECT_EQ(batch.results[0].outcome, Outcome::changed);
    EXPECT_EQ(stepNames(batch.results[0]), kMinimizeSteps);
    for (const int n : {1, 2}) {
        EXPECT_EQ(batch.results[n].outcome, Outcome::failed);
        EXPECT_EQ(stepNames(batch.results[n]), Names{"Check window command admission"});
    }
    EXPECT_EQ(batch.failureCount(), 2);
    EXPECT_TRUE(desktop.window(element(windows[0]))->minimized);
    EXPECT_FALSE(desktop.window(element(windows[1]))->minimized);
    EXPECT_TRUE(owned(windows[0]));
    EXPECT_FALSE(owned(windows[1]));
    // Left in place, this entry could make a later minimise by the user look like the controller's
    // own.
    EXPECT_EQ(pending(windows[1]), std::nullopt);
    EXPECT_TRUE(store->minimizeRequestsInFlight().get().empty());
    // The three pending minimises, window 1's ownership, the removal of window 2's pending minimise once its
    // request stopped, and of window 3's once the batch did.
    EXPECT_EQ(persistence->count("save"), 4);
}

// However many windows a batch minimises, each one's request follows a save that holds its pending minimise
// (what start-up recovery takes as the system's minimise after a crash), and each one's ownership is saved
// after it; the pending minimises of several windows are one save.
TEST_F(VisibilityBatch, EachMinimiseFollowsASaveOfItsPendingMinimise) {
    // One save holds the pending minimises of the batch and one more follows for each window, so 3
    // windows give 1 + 3 = 4.
    const struct {
        int windows;
        int saves;
    } cases[] = {{1, 2}, {3, 4}, {5, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        // The fixture outlives the passes of the loop, so without this the counts would add up: 2,
        // then 6.
        persistence->calls.clear();
        std::vector<WindowDescriptor> windows;
        for (int n = 0; n < c.windows; ++n) windows.push_back(window());
        std::vector<std::size_t> unsaved;
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const WindowDescriptor& each = windows[index];
            // The hook runs at the moment of the write, when the last save is what a crash would
            // leave behind. Index and record are copied because the loop moves on before the batch
            // starts.
            desktop.onCall({.kind = SimCallKind::setAttribute,
                            .name = std::string(ax::attribute::minimized),
                            .element = element(each)},
                           [&, index, record = *store->recordID(each.id)] {
                               const auto& saved = persistence->lastSaved;
                               const bool held =
                                   saved && std::ranges::any_of(saved->windows, [&](const auto& stored) {
                                       return stored.id == record && stored.pendingMinimize.has_value();
                                   });
                               if (!held) unsaved.push_back(index);
                           });
        }

        const WindowVisibilityBatchResult batch = run(controller.minimizeWindows(windows));

        ASSERT_EQ(batch.results.size(), windows.size());
        for (const WindowDescriptor& each : windows) {
            EXPECT_TRUE(desktop.window(element(each))->minimized);
            EXPECT_TRUE(owned(each));
            EXPECT_EQ(pending(each), std::nullopt);
            EXPECT_TRUE(std::ranges::any_of(persistence->lastSaved->windows, [&](const auto& stored) {
                return stored.id == *store->recordID(each.id) && stored.quorvaneOwnedMinimizedState;
            }));
        }
        EXPECT_EQ(unsaved, std::vector<std::size_t>{}) << "minimised before a save held its pending minimise";
        EXPECT_EQ(persistence->count("save"), c.saves);
    }
}

// A cancel stops a minimise at admission, but a restore runs to its end, so a cancelled restore
// does not leave its windows minimised.
TEST_F(VisibilityBatch, ACancelledMinimiseTouchesNothingWhileACancelledRestoreRestoresEverything) {
    const std::vector<WindowDescriptor> windows{window(), window()};
    const WindowVisibilityBatchResult minimized = run(controller.minimizeWindows(windows), true);
    ASSERT_EQ(minimized.results.size(), 2u);
    for (const auto& result : minimized.results)
        EXPECT_EQ(stepNames(result), Names{"Check window command admission"});
    EXPECT_TRUE(desktop.calls({.kind = SimCallKind::setAttribute}).empty());
    EXPECT_EQ(persistence->count("save"), 0);

    // Minimised on the desktop itself, so the store owns neither window; restoreWindows restores
    // them all the same.
    for (const auto& each : windows) desktop.setMinimized(element(each), true);
    const WindowVisibilityBatchResult restored = run(controller.restoreWindows(windows, false), true);
    ASSERT_EQ(restored.results.size(), 2u);
    for (const auto& result : restored.results) EXPECT_EQ(result.outcome, Outcome::changed);
    EXPECT_FALSE(desktop.window(element(windows[1]))->minimized);
}

// Minimise and the restore of owned windows answer with a skipped result for a window they may not
// touch, while the plain restore leaves a window without a project out, so its results cannot be
// paired with the input by position.
TEST_F(VisibilityBatch, GatesSkipUnassignedAndUnownedWindowsAndLeaveOutUnboundOnes) {
    const WindowDescriptor unassigned = window(nullptr);
    const WindowDescriptor assigned = window();
    desktop.setMinimized(element(assigned), true);
    EXPECT_TRUE(run(controller.minimizeWindows({})).results.empty());

    const auto minimized = run(controller.minimizeWindows({unassigned}));
    ASSERT_EQ(minimized.results.size(), 1u);
    EXPECT_EQ(minimized.results[0].outcome, Outcome::skippedUnassigned);

    const auto notOwned = run(controller.restoreOwnedWindows({assigned, unassigned}));
    ASSERT_EQ(notOwned.results.size(), 2u);
    EXPECT_EQ(notOwned.results[0].outcome, Outcome::skippedNotOwned);
    EXPECT_EQ(notOwned.results[0].operation, WindowVisibilityOperation::restore);
    EXPECT_TRUE(desktop.window(element(assigned))->minimized);

    const auto restored = run(controller.restoreWindows({assigned, unassigned}, false));
    ASSERT_EQ(restored.results.size(), 1u);  // the window without a project is left out
    EXPECT_EQ(restored.results[0].outcome, Outcome::changed);
    EXPECT_FALSE(desktop.window(element(assigned))->minimized);
}

TEST_F(VisibilityBatch, AMinimiseThatLandsAfterOneSecondKeepsItsPendingRequestForTheLateReport) {
    const WindowDescriptor late = window("school", {.behaviour = {.minimizeDelay = 1s}});
    const auto batch = run(controller.minimizeWindows({late}));
    ASSERT_EQ(batch.results.size(), 1u);
    const WindowVisibilityResult& result = batch.results[0];
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.steps[12].message, "8 reads at 80 ms intervals");
    EXPECT_EQ(result.steps[13].name, "Compare minimised state with request");
    EXPECT_FALSE(owned(late));
    ASSERT_TRUE(pending(late).has_value());
    EXPECT_EQ(pending(late)->projectID, ProjectID{"school"});
    EXPECT_EQ(persistence->count("save"), 1);  // only the pending minimise: it is kept

    // At 1 s the application minimises; the report is matched to the kept request within 60 s.
    drive([&] { return desktop.window(element(late))->minimized; });
    // Consuming takes the request out of the store and returns what recording the ownership needs.
    // The test plays the part of window observation here.
    const auto matched = store->consumePendingMinimize(late.id);
    ASSERT_TRUE(matched.has_value());
    EXPECT_TRUE(store->recordOwnedMinimizedState(true, late.id, matched->first, matched->second));
}

TEST_F(VisibilityBatch, AMinimiseReportedDuringTheRequestIsMatchedLateOwnedAndSavedForcibly) {
    // Nine false answers cover the initial read and the 8 reads of verification, so polling does
    // not see the window minimised.
    const WindowDescriptor stale = window();
    // The application minimises while its attribute still reads "not minimised".
    desktop.answerReads({.kind = SimCallKind::copyAttribute,
                         .name = std::string(ax::attribute::minimized),
                         .element = element(stale)},
                        AttributeRead::of(false), 9);
    desktop.onCall(
        {.kind = SimCallKind::copyAttribute,
         .name = std::string(ax::attribute::minimized),
         .element = element(stale)},
        [&] {
            // Posted so that the store changes on the main executor and not inside the
            // accessibility read that set off the hook.
            main.post([&] {
                desktop.setMinimized(element(stale), true);
                store->consumePendingMinimize(stale.id);  // what window observation does
            });
        },
        5);
    const auto batch = run(controller.minimizeWindows({stale}));
    const WindowVisibilityResult& result = batch.results.at(0);
    EXPECT_EQ(result.outcome, Outcome::changed);
    EXPECT_EQ(result.finalMinimizedState, true);
    // The pending request is gone by the time verification gives up, which is the trace an
    // observed minimise leaves. That turns the failed comparison, still present one step earlier,
    // into a change.
    EXPECT_EQ(result.steps.back().name, "Match late minimize");
    EXPECT_EQ(result.steps.back().message, "The app minimized the window after verification gave up.");
    EXPECT_EQ(result.steps[result.steps.size() - 2].name, "Compare minimised state with request");
    EXPECT_TRUE(owned(stale));
    EXPECT_EQ(pending(stale), std::nullopt);
    EXPECT_EQ(persistence->count("save"), 2);
}

// A window left minimised without a saved ownership would not count as owned after a restart, so
// the minimise is undone when that save fails.
TEST_F(VisibilityBatch, AFailingOwnershipSaveRollsTheMinimiseBack) {
    const WindowDescriptor target = window();
    // The first save, for the pending minimise, succeeds; the second, for the ownership, fails.
    persistence->saveResults = {std::nullopt,
                                WorkspacePersistenceError::inputOutput("write", 5, "Input/output error")};
    const auto batch = run(controller.minimizeWindows({target}));
    const WindowVisibilityResult& result = batch.results.at(0);
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.finalMinimizedState, false);
    EXPECT_FALSE(result.writeAttempted);
    // 6 minimise steps, 1 failed save and 6 restore steps make 13 in order, which puts the save at
    // index 6.
    Names expected = kMinimizeSteps;
    expected.push_back("Save minimized-state ownership");
    expected.insert(expected.end(), kRestoreSteps.begin(), kRestoreSteps.end());
    EXPECT_EQ(stepNames(result), expected);
    EXPECT_EQ(result.steps[6].message, "Workspace save failed. Check storage access and retry saving.");
    // The minimise and the rollback each wait one 80 ms interval: 80 + 80 = 160.
    EXPECT_NEAR(result.elapsedMilliseconds, 160, 0.01);
    EXPECT_FALSE(desktop.window(element(target))->minimized);
    EXPECT_FALSE(owned(target));
    const auto errors = logLines("windowing");
    EXPECT_NE(
        std::find_if(errors.begin(), errors.end(),
                     [&](const std::string& line) {
                         return line.starts_with("Could not record minimized-state ownership for window " +
                                                 std::to_string(target.id.accessibilityElementHash) + ": ");
                     }),
        errors.end());
}

// Unlike a minimise, a restore is not undone when its save fails: the window stays visible and the
// failure is reported.
TEST_F(VisibilityBatch, ARestoreThatCannotSaveTheClearedOwnershipFailsButStaysRestored) {
    const WindowDescriptor target = window();
    run(controller.minimizeWindows({target}));
    ASSERT_TRUE(owned(target));
    // Set after the minimise has made its own saves, so the error meets the save of the restore.
    persistence->saveResults = {WorkspacePersistenceError::inputOutput("write", 5, "Input/output error")};
    const auto batch = run(controller.restoreOwnedWindows({target}));
    const WindowVisibilityResult& result = batch.results.at(0);
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.finalMinimizedState, false);
    EXPECT_FALSE(result.writeAttempted);
    EXPECT_EQ(result.steps.back().name, "Save minimized-state ownership");
    EXPECT_FALSE(desktop.window(element(target))->minimized);
}

}  // namespace
}  // namespace quorvane
