#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PersistenceTestSupport.h"
#include "ProjectStoreFixture.h"
#include "ScriptedPersistence.h"
#include "async/ManualExecutor.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/sim/CaptureLogSink.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using ::testing::ElementsAre;
using State = WorkspaceSaveStatus::State;
using Result = std::optional<WorkspacePersistenceError>;

const WorkspacePersistenceError diskFull =
    WorkspacePersistenceError::inputOutput("write", 28, "No space left");

// Saves and frame-only saves are named by the snapshot's active project.
std::string activeProject(const PersistedWorkspace& workspace) {
    return workspace.activeProjectID.rawValue;
}

// The same, publishing a save status of its own that the test sets.
class ReportingPersistence final : public ScriptedPersistence, public WorkspaceSaveReporting {
public:
    ReportingPersistence() : ScriptedPersistence(activeProject) {}

    WorkspaceSaveStatusSubscription saveStatusUpdates(
        Executor& executor, UniqueFunction<void(const WorkspaceSaveStatus&)> receive) override {
        executor_ = &executor;
        receiver_ = std::make_shared<UniqueFunction<void(const WorkspaceSaveStatus&)>>(std::move(receive));
        publish(status_);
        return WorkspaceSaveStatusSubscription([this] { receiver_.reset(); });
    }
    void publish(WorkspaceSaveStatus status) {
        status_ = status;
        if (!receiver_) return;
        executor_->post([weak = std::weak_ptr(receiver_), status] {
            if (auto receiver = weak.lock()) (*receiver)(status);
        });
    }
    bool isSubscribed() const { return receiver_ != nullptr; }

private:
    Executor* executor_ = nullptr;
    std::shared_ptr<UniqueFunction<void(const WorkspaceSaveStatus&)>> receiver_;
    WorkspaceSaveStatus status_;
};

class WorkspaceMutationControllerTest : public ProjectStoreFixture {
protected:
    template <class T>
    T run(Task<T> task) {
        return runTask(executor, std::move(task));
    }
    void run(Task<void> task) { runTask(executor, std::move(task)); }

    std::vector<std::string> failureLines() const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : logs->entries()) {
            if (entry.category == "persistence" && entry.level == LogLevel::error)
                lines.push_back(entry.message);
        }
        return lines;
    }

    ManualExecutor executor;
    std::shared_ptr<CaptureLogSink> logs = std::make_shared<CaptureLogSink>();
    ScopedLogSink scopedLogs{logs};
    std::shared_ptr<ScriptedPersistence> persistence = std::make_shared<ScriptedPersistence>(activeProject);
    std::unique_ptr<WorkspaceMutationController> controller =
        std::make_unique<WorkspaceMutationController>(executor, store, persistence);
};

enum class Step { begin, end, persist, forcedPersist, frames, flush };

TEST_F(WorkspaceMutationControllerTest, RecoveryTransactionsDeferSemanticSavesUntilTheOutermostEnd) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> calls;
        std::int64_t depth;
        bool deferred;
    } cases[] = {
        {"save outside a transaction", {Step::persist}, {"save school"}, 0, false},
        {"deferred inside", {Step::begin, Step::persist, Step::persist}, {}, 1, true},
        {"outermost end writes once",
         {Step::begin, Step::persist, Step::persist, Step::end},
         {"save school"},
         0,
         false},
        {"inner end writes nothing", {Step::begin, Step::begin, Step::persist, Step::end}, {}, 1, true},
        {"nested ends write once",
         {Step::begin, Step::begin, Step::persist, Step::end, Step::end},
         {"save school"},
         0,
         false},
        {"outermost end writes even with nothing deferred",
         {Step::begin, Step::end},
         {"save school"},
         0,
         false},
        {"forced save writes at once and keeps the flag",
         {Step::begin, Step::persist, Step::forcedPersist},
         {"save school"},
         1,
         true},
        {"flush writes deferred changes and keeps the transaction open",
         {Step::begin, Step::persist, Step::flush},
         {"save school", "flush"},
         1,
         false},
        {"flush without owed saves only flushes frames", {Step::begin, Step::flush}, {"flush"}, 1, false},
        {"frame-only saves ignore transactions", {Step::begin, Step::frames}, {"frame school"}, 1, false},
        {"a new transaction forgets an old deferral",
         {Step::begin, Step::persist, Step::flush, Step::end, Step::begin},
         {"save school", "flush", "save school"},
         1,
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        persistence->calls.clear();
        for (const Step step : testCase.steps) {
            switch (step) {
                case Step::begin:
                    controller->beginRecoveryTransaction();
                    break;
                case Step::end:
                    EXPECT_EQ(run(controller->endRecoveryTransaction()), std::nullopt);
                    break;
                case Step::persist:
                    EXPECT_EQ(run(controller->persist()), std::nullopt);
                    break;
                case Step::forcedPersist:
                    EXPECT_EQ(run(controller->persist(true)), std::nullopt);
                    break;
                case Step::frames:
                    run(controller->persistFrames());
                    break;
                case Step::flush:
                    run(controller->flush());
                    break;
            }
        }
        EXPECT_EQ(persistence->calls, testCase.calls);
        EXPECT_EQ(controller->recoveryTransactionDepth().get(), testCase.depth);
        EXPECT_EQ(controller->hasDeferredSemanticChanges().get(), testCase.deferred);
        while (controller->recoveryTransactionDepth().get() > 0) run(controller->endRecoveryTransaction());
    }
}

TEST_F(WorkspaceMutationControllerTest, SnapshotsAreNumberedInOrderAndTakenFromTheStoreAtSaveTime) {
    ASSERT_EQ(run(controller->persist()), std::nullopt);
    store.setActiveProjectID(ProjectID{"personal"});
    clock.advance(durationFromSeconds(5));
    ASSERT_EQ(run(controller->persist()), std::nullopt);
    run(controller->persistFrames());

    EXPECT_THAT(persistence->calls, ElementsAre("save school", "save personal", "frame personal"));
    EXPECT_EQ(controller->nextSnapshotSequence().get(), 3u);
    EXPECT_EQ(persistence->lastSaved->savedAt, 800'000'005.0);
    EXPECT_EQ(controller->lastSuccessfulSaveDate().get(), 800'000'005.0);
}

TEST_F(WorkspaceMutationControllerTest, KeepsItsOwnSaveStatusAndLogsFailures) {
    std::vector<State> states;
    Connection watching =
        controller->subscribe(controller->saveState(), [&](State state) { states.push_back(state); });
    EXPECT_FALSE(controller->reportsSaveStatus());
    EXPECT_EQ(controller->saveState().get(), State::idle);

    persistence->saveResults = {diskFull};
    EXPECT_EQ(run(controller->persist()), diskFull);
    EXPECT_TRUE(controller->hasFailedSemanticSave().get());
    EXPECT_EQ(controller->lastSaveErrorMessage().get(), message(diskFull));
    EXPECT_EQ(controller->lastSuccessfulSaveDate().get(), std::nullopt);
    EXPECT_THAT(failureLines(), ElementsAre("Workspace write-through failed: " + message(diskFull)));

    EXPECT_EQ(run(controller->persist()), std::nullopt);
    EXPECT_FALSE(controller->hasFailedSemanticSave().get());
    EXPECT_EQ(controller->lastSaveErrorMessage().get(), std::nullopt);
    EXPECT_EQ(controller->lastSuccessfulSaveDate().get(), 800'000'000.0);
    EXPECT_THAT(states, ElementsAre(State::saving, State::failed, State::saving, State::saved));

    // Failures other controllers caught are shown with the shared error text.
    controller->reportWriteFailure(DiagnosticErrorIdentity{"org.example.io", 5});
    EXPECT_EQ(controller->saveState().get(), State::failed);
    EXPECT_EQ(controller->lastSaveErrorMessage().get(), "org.example.io, code 5");
}

TEST_F(WorkspaceMutationControllerTest, FlushRetriesAFailedSaveBeforeFlushingFrames) {
    const struct {
        const char* name;
        bool displayIntent;
        std::vector<Result> saveResults;
        std::vector<std::string> calls;
        std::size_t failureLogLines;
        bool stillOwed;
    } cases[] = {
        {"semantic retry succeeds", false, {diskFull}, {"save school", "save school", "flush"}, 1, false},
        // Logged by the retry and once more by flush; the frame flush is not requested.
        {"semantic retry fails again", false, {diskFull, diskFull}, {"save school", "save school"}, 3, true},
        {"display-intent retry succeeds",
         true,
         {diskFull},
         {"save school", "save school", "flush"},
         1,
         false},
        {"display-intent retry fails again",
         true,
         {diskFull, diskFull},
         {"save school", "save school"},
         3,
         true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto scripted = std::make_shared<ScriptedPersistence>(activeProject);
        scripted->saveResults.assign(testCase.saveResults.begin(), testCase.saveResults.end());
        WorkspaceMutationController subject(executor, store, scripted);
        logs->clear();

        const Result first =
            testCase.displayIntent ? run(subject.persistDisplayIntent()) : run(subject.persist());
        EXPECT_EQ(first, diskFull);
        EXPECT_TRUE(subject.hasFailedSemanticSave().get());
        run(subject.flush());

        EXPECT_EQ(scripted->calls, testCase.calls);
        EXPECT_EQ(failureLines().size(), testCase.failureLogLines);
        EXPECT_EQ(subject.hasFailedSemanticSave().get(), testCase.stillOwed);
        EXPECT_EQ(subject.saveState().get(), testCase.stillOwed ? State::failed : State::saved);
    }
}

TEST_F(WorkspaceMutationControllerTest, DisplayIntentSavesIgnoreTransactionsAndNeedAWriter) {
    controller->beginRecoveryTransaction();
    EXPECT_EQ(run(controller->persistDisplayIntent()), std::nullopt);
    EXPECT_THAT(persistence->calls, ElementsAre("save school"));
    EXPECT_EQ(controller->saveState().get(), State::saved);
    EXPECT_FALSE(controller->hasDeferredSemanticChanges().get());
    run(controller->endRecoveryTransaction());

    WorkspaceMutationController withoutWriter(executor, store, nullptr);
    const Result failure = run(withoutWriter.persistDisplayIntent());
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, WorkspacePersistenceError::inputOutput(
                            "displayIntent", std::nullopt, "Display recovery requires persistent storage."));
    // Without a writer everything else quietly succeeds.
    EXPECT_EQ(run(withoutWriter.persist()), std::nullopt);
    run(withoutWriter.persistFrames());
    run(withoutWriter.flush());
    EXPECT_EQ(withoutWriter.nextSnapshotSequence().get(), 0u);
    EXPECT_EQ(withoutWriter.saveState().get(), State::idle);
}

TEST_F(WorkspaceMutationControllerTest, AReportingPersistenceDrivesTheStatusUntilTheControllerEnds) {
    auto reporting = std::make_shared<ReportingPersistence>();
    reporting->publish({State::saved, 700'000'000.0, std::nullopt});
    auto subject = std::make_unique<WorkspaceMutationController>(executor, store, reporting);
    executor.runUntilIdle();
    EXPECT_TRUE(subject->reportsSaveStatus());
    EXPECT_EQ(subject->saveState().get(), State::saved);
    EXPECT_EQ(subject->lastSuccessfulSaveDate().get(), 700'000'000.0);

    // The controller's own saves and failures leave the status to the persistence.
    reporting->saveResults = {diskFull};
    EXPECT_EQ(run(subject->persist()), diskFull);
    EXPECT_EQ(run(subject->persistDisplayIntent()), std::nullopt);
    EXPECT_EQ(subject->saveState().get(), State::saved);
    EXPECT_EQ(subject->lastSaveErrorMessage().get(), std::nullopt);
    EXPECT_EQ(subject->lastSuccessfulSaveDate().get(), 700'000'000.0);
    EXPECT_EQ(failureLines().size(), 1u);

    reporting->publish({State::failed, 700'000'000.0, "Disk full"});
    executor.runUntilIdle();
    EXPECT_EQ(subject->saveState().get(), State::failed);
    EXPECT_EQ(subject->lastSaveErrorMessage().get(), "Disk full");

    subject.reset();
    EXPECT_FALSE(reporting->isSubscribed());
    reporting->publish({State::saving, std::nullopt, std::nullopt});
    executor.runUntilIdle();
}

TEST_F(WorkspaceMutationControllerTest, StoreOperationsSaveOnlyWhatTheStoreAccepted) {
    const WindowDescriptor editor = window(10, 1);
    const WindowDescriptor unbound = window(11, 2);
    const WindowDescriptor stranger = window(12, 3);
    const WindowRecordID record = assign(editor);
    store.recordObservedWindow(unbound);

    // Already active: nothing changes, nothing is saved.
    EXPECT_EQ(run(controller->setActiveProject(ProjectID{"school"})), std::nullopt);
    EXPECT_EQ(run(controller->setActiveProject(ProjectID{"nowhere"})),
              WorkspaceMutationError{ProjectStoreError::unknownProject(ProjectID{"nowhere"})});
    EXPECT_FALSE(run(controller->recordFocus(unbound.id)));
    EXPECT_EQ(run(controller->updateObservedWindows({unbound})), 0u);
    EXPECT_EQ(run(controller->releaseWindow(stranger.id)),
              WorkspaceMutationError{ProjectStoreError::unknownWindow(stranger.id)});
    EXPECT_TRUE(persistence->calls.empty());
    EXPECT_EQ(controller->nextSnapshotSequence().get(), 0u);

    EXPECT_EQ(run(controller->setActiveProject(ProjectID{"development"})), std::nullopt);
    WindowDescriptor moved = editor;
    moved.frame = Rect{300, 200, 800, 600};
    EXPECT_EQ(run(controller->updateObservedWindows({moved, unbound})), 1u);
    // Saved even though the value does not change.
    EXPECT_EQ(run(controller->setAutomaticDisplayRecoveryEnabled(
                  store.displayState().get().automaticRecoveryEnabled)),
              std::nullopt);
    EXPECT_THAT(persistence->calls, ElementsAre("save development", "frame development", "save development"));
    EXPECT_EQ(store.record(record)->savedFrame, (CodableFrame{300, 200, 800, 600}));

    // A focus whose save fails still reports the store change; the failure is logged by both.
    persistence->saveResults = {diskFull};
    EXPECT_TRUE(run(controller->recordFocus(editor.id)));
    EXPECT_TRUE(controller->hasFailedSemanticSave().get());
    EXPECT_EQ(failureLines().size(), 2u);
}

TEST_F(WorkspaceMutationControllerTest, UnassignAndReleaseForgetTheRecordsDiagnostics) {
    const WindowDescriptor first = window(10, 1);
    const WindowDescriptor second = window(10, 2);
    const WindowRecordID firstRecord = assign(first);
    const WindowRecordID secondRecord = assign(second);
    for (const WindowDescriptor* each : {&first, &second})
        controller->recoveryDiagnostics().setFailure(each->id, RecoveryFailureKind::focus,
                                                     "Could not focus this window.", store);

    const auto previous = run(controller->unassignWindow(first.id));
    ASSERT_TRUE(previous);
    EXPECT_EQ(*previous, ProjectID{"school"});
    EXPECT_EQ(run(controller->releaseWindow(second.id)), std::nullopt);

    EXPECT_FALSE(controller->recoveryDiagnostics().failures().get().contains(firstRecord));
    EXPECT_FALSE(controller->recoveryDiagnostics().failures().get().contains(secondRecord));
    EXPECT_FALSE(store.record(secondRecord));
    EXPECT_THAT(persistence->calls, ElementsAre("save school", "save school"));

    // A refused change keeps the diagnostics and saves nothing.
    const WindowIdentifier stranger{12, 3};
    const auto refused = run(controller->unassignWindow(stranger));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), WorkspaceMutationError{ProjectStoreError::unknownWindow(stranger)});
    EXPECT_EQ(persistence->calls.size(), 2u);
}

TEST_F(WorkspaceMutationControllerTest, AFailedSaveOfAnAppliedWorkspaceRollsTheStoreBack) {
    assign(window(10, 1));
    const PersistedWorkspace before = store.workspaceSnapshot();
    PersistedWorkspace edited = before;
    edited.displayState.automaticRecoveryEnabled = !before.displayState.automaticRecoveryEnabled;

    persistence->saveResults = {diskFull};
    EXPECT_EQ(run(controller->applyWorkspace(edited)), WorkspaceMutationError{diskFull});
    EXPECT_EQ(store.displayState().get(), before.displayState);
    EXPECT_EQ(store.workspaceSnapshot(), before);

    // Inside a transaction the save is deferred, so the change stays.
    controller->beginRecoveryTransaction();
    EXPECT_EQ(run(controller->applyWorkspace(edited)), std::nullopt);
    EXPECT_EQ(store.displayState().get(), edited.displayState);

    // A workspace the store refuses is not saved.
    PersistedWorkspace foreign = edited;
    foreign.activeProjectID = ProjectID{"nowhere"};
    const std::size_t callsBefore = persistence->calls.size();
    EXPECT_TRUE(run(controller->applyWorkspace(foreign)));
    EXPECT_EQ(persistence->calls.size(), callsBefore);
}

TEST_F(WorkspaceMutationControllerTest, ARollBackTheStoreRefusesKeepsTheCurrentStateAndReportsTheSaveError) {
    assign(window(10, 1));
    PersistedWorkspace edited = store.workspaceSnapshot();
    edited.displayState.automaticRecoveryEnabled = !edited.displayState.automaticRecoveryEnabled;
    persistence->holdSaves = true;
    persistence->saveResults = {diskFull};

    std::optional<std::optional<WorkspaceMutationError>> outcome;
    spawn(executor,
          [](WorkspaceMutationController& subject, PersistedWorkspace workspace,
             std::optional<std::optional<WorkspaceMutationError>>& out) -> Task<void> {
              auto apply = subject.applyWorkspace(std::move(workspace));
              out.emplace(co_await std::move(apply));
          }(*controller, edited, outcome));
    executor.runUntilIdle();
    ASSERT_EQ(persistence->heldSaves.size(), 1u);

    // Other main-thread work changes the active project while the save is in flight.
    store.setActiveProjectID(ProjectID{"personal"});
    persistence->heldSaves.front().resume(true);
    executor.runUntilIdle();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, WorkspaceMutationError{diskFull});
    EXPECT_EQ(store.displayState().get(), edited.displayState);
    EXPECT_EQ(store.activeProjectID().get(), ProjectID{"personal"});
    EXPECT_EQ(controller->saveState().get(), State::failed);
}

TEST_F(WorkspaceMutationControllerTest, SavesInFlightTogetherAreWrittenInTheOrderTheyWereTaken) {
    persistence->holdSaves = true;
    std::vector<std::string> finished;
    const auto start = [&](std::string name, Task<Result> task) {
        spawn(executor,
              [](std::string label, Task<Result> inner, std::vector<std::string>& done) -> Task<void> {
                  Result result = co_await std::move(inner);
                  done.push_back(label + (result ? " failed" : " ok"));
              }(std::move(name), std::move(task), finished));
    };
    start("first", controller->persist());
    executor.runUntilIdle();
    store.setActiveProjectID(ProjectID{"development"});
    start("second", controller->persistDisplayIntent());
    executor.runUntilIdle();
    EXPECT_EQ(controller->saveState().get(), State::saving);
    EXPECT_THAT(persistence->calls, ElementsAre("save school"));

    persistence->holdSaves = false;
    persistence->heldSaves.front().resume(true);
    executor.runUntilIdle();
    EXPECT_THAT(persistence->calls, ElementsAre("save school", "save development"));
    EXPECT_THAT(finished, ElementsAre("first ok", "second ok"));
    EXPECT_EQ(controller->nextSnapshotSequence().get(), 2u);
    EXPECT_EQ(controller->saveState().get(), State::saved);
}

}  // namespace
}  // namespace quorvane
