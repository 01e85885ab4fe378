/*
 * Couples changes of the project store to saves: an operation changes the store, and persist then
 * takes a numbered snapshot of the whole store, hands it to the writer and waits for the answer.
 * Snapshot and hand-over follow each other without a suspension, so a higher number means newer
 * state. Saves that did not happen are remembered in hasDeferredSemanticChanges_,
 * hasFailedSemanticSave_ and titleSavePending_, and flush works these off. A store change normally
 * stays in memory when its save fails; applyWorkspace is the exception and tries to go back.
 */
#include "persistence/WorkspaceMutationController.h"

#include <cstdlib>

#include "async/TaskHandle.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

// One variant does not convert to another as a whole, so the cause held inside is taken out and
// wrapped again.
WorkspaceMutationError storeError(const ProjectStoreEditError& error) {
    return std::visit([](const auto& cause) { return WorkspaceMutationError{cause}; }, error);
}

}  // namespace

WorkspaceMutationController::WorkspaceMutationController(Executor& executor, ProjectStore& projectStore,
                                                         std::shared_ptr<WorkspacePersisting> persistence,
                                                         TimerScheduling* timers)
    : executor_(executor), projectStore_(projectStore), timers_(timers) {
    // Leaves writer_ null, which the save paths test before they take a snapshot.
    if (!persistence) return;
    writer_ = std::make_shared<WorkspaceMutationWriter>(executor, persistence);
    // Reporting a status is optional for a persistence. When it is supported, the three status
    // fields are set from the subscription alone, and the reportsSaveStatus_ checks below keep
    // this class from writing them as well.
    auto* reporting = dynamic_cast<WorkspaceSaveReporting*>(persistence.get());
    reportsSaveStatus_ = reporting != nullptr;
    if (!reporting) return;
    // The subscription ends with the controller, so the receiver never outlives it.
    saveObservation_ = reporting->saveStatusUpdates(executor, [this](const WorkspaceSaveStatus& status) {
        saveState_.set(status.state);
        lastSuccessfulSaveDate_.set(status.lastSuccessfulSaveDate);
        lastSaveErrorMessage_.set(status.errorMessage);
    });
}

WorkspaceMutationController::~WorkspaceMutationController() {
    // A job that still fires after this finds lifetime_ expired and does nothing.
    titleSaveTimer_.cancel();
}

WorkspaceMutationController::Snapshot WorkspaceMutationController::takeSnapshot() {
    PersistedWorkspace workspace = projectStore_.workspaceSnapshot();
    // The number is raised before use, so the first snapshot is 1 and 0 means that none has been
    // taken.
    nextSnapshotSequence_.set(nextSnapshotSequence_.get() + 1);
    return {std::move(workspace), nextSnapshotSequence_.get()};
}

// The date shown is the one stored in the snapshot, not the moment the write finished.
void WorkspaceMutationController::recordSuccessfulSave(Timestamp savedAt) {
    if (reportsSaveStatus_) return;
    lastSuccessfulSaveDate_.set(savedAt);
    lastSaveErrorMessage_.set(std::nullopt);
    saveState_.set(WorkspaceSaveStatus::State::saved);
}

Task<std::optional<WorkspacePersistenceError>> WorkspaceMutationController::persist(bool force) {
    if (recoveryTransactionDepth_.get() > 0 && !force) {
        // No snapshot is taken here. The save at the end of the transaction takes a fresh one,
        // which includes this change and later ones.
        hasDeferredSemanticChanges_.set(true);
        co_return std::nullopt;
    }
    if (!writer_) co_return std::nullopt;
    Snapshot snapshot = takeSnapshot();
    if (!reportsSaveStatus_) saveState_.set(WorkspaceSaveStatus::State::saving);
    // Copied now because the workspace is moved into the writer on the next line.
    const Timestamp savedAt = snapshot.workspace.savedAt;
    auto save = writer_->saveImmediately(std::move(snapshot.workspace), snapshot.sequence);
    std::optional<WorkspacePersistenceError> failure = co_await std::move(save);
    if (failure) {
        hasFailedSemanticSave_.set(true);
        reportWriteFailure(*failure);
        co_return failure;
    }
    // A snapshot skipped as stale counts too: the writer answers only once the newer one is on disk.
    hasFailedSemanticSave_.set(false);
    recordSuccessfulSave(savedAt);
    co_return std::nullopt;
}

Task<void> WorkspaceMutationController::persistFrames() {
    if (!writer_) co_return;
    // The snapshot holds the whole store, not just frames, so its new number also tells
    // takeTitleSave that waiting titles have been handed over.
    Snapshot snapshot = takeSnapshot();
    auto handOver = writer_->scheduleFrameOnlySave(std::move(snapshot.workspace), snapshot.sequence);
    co_await std::move(handOver);
}

void WorkspaceMutationController::persistTitles() {
    if (!writer_) return;
    // Updated at every title change, even while a save is already waiting. Otherwise a snapshot
    // taken between two changes would seem to contain the second one.
    titleChangeSequence_ = nextSnapshotSequence_.get();
    // The running timer is not restarted, so a title that changes constantly cannot put its save
    // off forever.
    if (titleSavePending_) return;
    titleSavePending_ = true;
    // The pending flag stays set, so that flush can still find the titles.
    if (timers_ == nullptr) return;
    titleSaveTimer_ =
        timers_->scheduleAfter(titleSaveDelay, executor_, [this, alive = std::weak_ptr<char>(lifetime_)] {
            if (alive.lock()) spawn(executor_, saveTitles());
        });
}

// Compares snapshot numbers to see whether the titles are still unsaved. If the last title change
// came at number 7 and the counter is still 7, no snapshot holds it and a save is due; at 8 a
// later snapshot already took it along. The wait ends in both cases, so the next title change
// starts a new timer.
bool WorkspaceMutationController::takeTitleSave() {
    if (!titleSavePending_) return false;
    titleSavePending_ = false;
    titleSaveTimer_.cancel();
    return nextSnapshotSequence_.get() == titleChangeSequence_;
}

// Inside a recovery transaction the unforced persist only marks the titles as deferred, and the
// end of the transaction writes them.
Task<void> WorkspaceMutationController::saveTitles() {
    if (!takeTitleSave()) co_return;
    // A failure is reported by the save and owed to the next flush.
    auto save = persist();
    static_cast<void>(co_await std::move(save));
}

// Skips the transaction check that persist makes, so the intent reaches the writer even while
// other saves are held back. A missing writer is an error here, whereas persist treats it as
// success. Success leaves hasFailedSemanticSave_ as it was, so an earlier failed save is still
// repeated by the next flush.
Task<std::optional<WorkspacePersistenceError>> WorkspaceMutationController::persistDisplayIntent() {
    if (!writer_) {
        co_return WorkspacePersistenceError::inputOutput("displayIntent", std::nullopt,
                                                         "Display recovery requires persistent storage.");
    }
    Snapshot snapshot = takeSnapshot();
    const Timestamp savedAt = snapshot.workspace.savedAt;
    auto save = writer_->saveImmediately(std::move(snapshot.workspace), snapshot.sequence);
    std::optional<WorkspacePersistenceError> failure = co_await std::move(save);
    if (failure) {
        // Owed like a failed semantic save, so that the next flush writes the state again.
        hasFailedSemanticSave_.set(true);
        reportWriteFailure(*failure);
        co_return failure;
    }
    recordSuccessfulSave(savedAt);
    co_return std::nullopt;
}

Task<void> WorkspaceMutationController::flush() {
    if (!writer_) co_return;
    // Taken first, so the title timer is ended whether or not another save is owed too.
    const bool owesTitles = takeTitleSave();
    const bool owesSemanticSave =
        owesTitles || (recoveryTransactionDepth_.get() > 0 && hasDeferredSemanticChanges_.get()) ||
        hasFailedSemanticSave_.get();
    if (owesSemanticSave) {
        // Forced, because in an open transaction a plain persist would only set the deferred flag
        // again.
        auto save = persist(true);
        if (std::optional<WorkspacePersistenceError> failure = co_await std::move(save)) {
            reportWriteFailure(*failure);
            // The flags stay set for the next flush. Titles taken above are not lost either:
            // persist has set hasFailedSemanticSave_, which makes that flush write the whole store
            // again.
            co_return;
        }
        hasDeferredSemanticChanges_.set(false);
    }
    auto flushFrames = writer_->flush();
    if (std::optional<WorkspacePersistenceError> failure = co_await std::move(flushFrames))
        reportWriteFailure(*failure);
}

// Transactions nest by counting: begin, begin, end, end gives depths 1, 2, 1, 0, and only the last
// end saves. Just the outermost begin clears the flag, since an inner one would forget changes
// already deferred.
void WorkspaceMutationController::beginRecoveryTransaction() {
    if (recoveryTransactionDepth_.get() == 0) hasDeferredSemanticChanges_.set(false);
    recoveryTransactionDepth_.set(recoveryTransactionDepth_.get() + 1);
}

Task<std::optional<WorkspacePersistenceError>> WorkspaceMutationController::endRecoveryTransaction() {
    // A count below zero would break later transactions: from -1 the next begin reaches only 0,
    // and persist would no longer defer.
    if (recoveryTransactionDepth_.get() <= 0) {
        logging::persistence().fault("Recovery transaction ended without a matching begin");
        std::abort();
    }
    recoveryTransactionDepth_.set(recoveryTransactionDepth_.get() - 1);
    // An inner end reports success although its changes are not on disk yet.
    if (recoveryTransactionDepth_.get() > 0) co_return std::nullopt;
    hasDeferredSemanticChanges_.set(false);
    // Works unforced because the depth is already 0; called before the decrement, it would only
    // defer again.
    auto save = persist(false);
    co_return co_await std::move(save);
}

void WorkspaceMutationController::reportWriteFailure(const WorkspacePersistenceError& error) {
    reportWriteFailureMessage(message(error));
}

void WorkspaceMutationController::reportWriteFailure(const DiagnosticErrorIdentity& error) {
    reportWriteFailureMessage(diagnosticErrorText(error));
}

void WorkspaceMutationController::reportWriteFailureMessage(const std::string& text) {
    if (!reportsSaveStatus_) {
        saveState_.set(WorkspaceSaveStatus::State::failed);
        lastSaveErrorMessage_.set(text);
    }
    logging::persistence().error("Workspace write-through failed: %{public}s", text);
}

// Widens the error type of persist for the store operations. A failure does not undo the store
// change: it stays in memory and is owed to the next flush. Success inside a recovery transaction
// means deferred, not written.
Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::persistChange() {
    auto save = persist(false);
    if (std::optional<WorkspacePersistenceError> failure = co_await std::move(save)) co_return *failure;
    co_return std::nullopt;
}

Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::setKnownDisplayIdentities(
    std::vector<KnownDisplayIdentity> identities) {
    // The store takes the display state as a whole, so a copy is changed in one field to keep the
    // others. If the store refuses it, nothing is saved.
    DisplayWorkspaceState state = projectStore_.displayState().get();
    state.knownIdentities = std::move(identities);
    if (auto refused = projectStore_.setDisplayState(std::move(state))) co_return *refused;
    auto save = persistChange();
    co_return co_await std::move(save);
}

Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::setAutomaticDisplayRecoveryEnabled(
    bool enabled) {
    DisplayWorkspaceState state = projectStore_.displayState().get();
    state.automaticRecoveryEnabled = enabled;
    if (auto refused = projectStore_.setDisplayState(std::move(state))) co_return *refused;
    auto save = persistChange();
    co_return co_await std::move(save);
}

Task<std::optional<WorkspacePersistenceError>> WorkspaceMutationController::setAutomaticRoutingEnabled(
    bool enabled) {
    projectStore_.setAutomaticRoutingEnabled(enabled);
    auto save = persist(false);
    co_return co_await std::move(save);
}

Task<bool> WorkspaceMutationController::recordFocus(WindowIdentifier window) {
    // An unchanged focus uses no snapshot number and causes no write.
    if (!projectStore_.recordFocus(window)) co_return false;
    // The caller learns only that the store changed, so the failure is reported here too (persist did once).
    auto save = persist(false);
    if (std::optional<WorkspacePersistenceError> failure = co_await std::move(save))
        reportWriteFailure(*failure);
    co_return true;
}

Task<Expected<std::optional<ProjectID>, WorkspaceMutationError>> WorkspaceMutationController::unassignWindow(
    WindowIdentifier window) {
    using Result = Expected<std::optional<ProjectID>, WorkspaceMutationError>;
    // Looked up before the change, because afterwards the store may no longer connect the window
    // with its record.
    const std::optional<WindowRecordID> record = projectStore_.recordID(window);
    Expected<std::optional<ProjectID>, ProjectStoreError> previous = projectStore_.unassignWindow(window);
    if (!previous) co_return Result(Unexpected{WorkspaceMutationError{previous.error()}});
    // Done only once the store has accepted, so a refused change keeps the record's diagnostics.
    if (record) recoveryDiagnostics_.forgetRecord(*record);
    auto save = persistChange();
    // A failed save hides the previous project from the caller, although the window has already
    // been unassigned in the store.
    if (std::optional<WorkspaceMutationError> failure = co_await std::move(save))
        co_return Result(Unexpected{std::move(*failure)});
    co_return Result(std::move(previous).value());
}

Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::releaseWindow(
    WindowIdentifier window) {
    // Read first for the same reason as in unassignWindow.
    const std::optional<WindowRecordID> record = projectStore_.recordID(window);
    if (auto refused = projectStore_.releaseWindow(window)) co_return *refused;
    if (record) recoveryDiagnostics_.forgetRecord(*record);
    auto save = persistChange();
    co_return co_await std::move(save);
}

Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::applyWorkspace(
    PersistedWorkspace workspace) {
    // Read directly from the store rather than through takeSnapshot, as this copy is never written
    // and needs no number.
    const PersistedWorkspace previous = projectStore_.workspaceSnapshot();
    if (auto refused = projectStore_.applyWorkspace(workspace)) co_return *refused;
    // Inside a recovery transaction this succeeds by deferring, so the rollback below does not
    // cover a failure of the later save.
    auto save = persist(false);
    std::optional<WorkspacePersistenceError> failure = co_await std::move(save);
    if (!failure) co_return std::nullopt;
    // Put back what the file still holds. When other work changed the record set or the active project
    // meanwhile the store refuses, and keeps its current state; the save error is reported either way.
    static_cast<void>(projectStore_.applyWorkspace(previous));
    co_return *failure;
}

Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::applyLayoutReorder(
    ProjectLayoutConfiguration configuration, std::map<WindowRecordID, CodableFrame> frames,
    std::map<WindowRecordID, std::uint32_t> displays) {
    // Layout, frames and displays enter the store in one commit, before the snapshot is taken, so
    // one save covers the whole reorder.
    if (auto refused = projectStore_.commitWindowSwap(configuration, frames, displays)) co_return *refused;
    auto save = persistChange();
    co_return co_await std::move(save);
}

Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::updateProjectLayout(
    ProjectLayoutConfiguration configuration, ProjectStore::RecordSet freeformRecords) {
    if (auto refused = projectStore_.updateProjectLayout(configuration)) co_return storeError(*refused);
    // Marked only after the layout is accepted, and before the save takes its snapshot.
    projectStore_.markFreeformRestorationPending(freeformRecords);
    auto save = persistChange();
    co_return co_await std::move(save);
}

Task<std::size_t> WorkspaceMutationController::updateObservedWindows(
    std::vector<WindowDescriptor> descriptors) {
    std::size_t changed = 0;
    // All windows are captured before anything is saved: if 2 of 5 records change, one save
    // follows and the result is 2. With no change, no snapshot is taken.
    for (const WindowDescriptor& descriptor : descriptors) {
        if (projectStore_.captureWindowFrame(descriptor)) ++changed;
    }
    if (changed == 0) co_return 0;
    auto save = persistFrames();
    co_await std::move(save);
    co_return changed;
}

Task<std::optional<WorkspaceMutationError>> WorkspaceMutationController::setActiveProject(
    ProjectID projectID) {
    if (projectStore_.activeProjectID().get() == projectID) co_return std::nullopt;
    // The project is checked before the identifier is set, so a refusal leaves the active project
    // as it was. Choosing the project that is already active returns earlier, without a save.
    if (auto refused = projectStore_.requireProject(projectID)) co_return *refused;
    projectStore_.setActiveProjectID(projectID);
    projectStore_.checkInvariants();
    auto save = persistChange();
    co_return co_await std::move(save);
}

}  // namespace quorvane
