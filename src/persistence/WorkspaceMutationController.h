#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "async/Duration.h"
#include "async/Executor.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "async/TimerScheduling.h"
#include "model/DiagnosticTexts.h"
#include "model/DisplayIdentity.h"
#include "model/PersistedWorkspace.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/Timestamp.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "persistence/RecoveryDiagnostics.h"
#include "persistence/WorkspaceMutationWriter.h"
#include "persistence/WorkspacePersisting.h"
#include "platform/Expected.h"
#include "store/ProjectStore.h"

namespace quorvane {

// Why a store operation of the mutation controller failed: the store refused the change, or the change
// was made but could not be saved.
using WorkspaceMutationError =
    std::variant<ProjectStoreError, WorkspaceValidationError, WorkspacePersistenceError>;

// The main-thread front of the save pipeline. A save takes a complete, numbered snapshot of the project
// store and hands it to the ordered writer. Semantic saves wait while a recovery transaction is open and
// are written once when the outermost one ends; frame-only saves are coalesced by the persistence;
// display-intent saves are written at once; title changes are saved at most once every
// `titleSaveDelay`. A failed or deferred save, and a waiting title save, is written by the next flush.
//
// Main thread only; the store and the controller must outlive every operation started on it.
class WorkspaceMutationController {
public:
    // A window's title may change at every prompt of a terminal or every page of a browser: such changes
    // are gathered this long into one save.
    static constexpr Duration titleSaveDelay = durationFromSeconds(10);

    // Without a persistence there is no writer: saves and flushes do nothing, display-intent saves fail.
    // A persistence that reports its save status drives `saveState` and its two companions. Without timers
    // title changes wait for the next save or flush.
    WorkspaceMutationController(Executor& executor, ProjectStore& projectStore,
                                std::shared_ptr<WorkspacePersisting> persistence,
                                TimerScheduling* timers = nullptr);
    ~WorkspaceMutationController();
    WorkspaceMutationController(const WorkspaceMutationController&) = delete;
    WorkspaceMutationController& operator=(const WorkspaceMutationController&) = delete;

    // ---- Saves (results are none on success) ----
    // A semantic save; deferred (and successful) inside a recovery transaction unless forced.
    Task<std::optional<WorkspacePersistenceError>> persist(bool force = false);
    // Hands a frame-only save to the persistence, which writes it after a short quiet time.
    Task<void> persistFrames();
    // The store took a window's new title: saved `titleSaveDelay` after the first change not saved yet,
    // with every change made until then; nothing more when another save has written them meanwhile.
    void persistTitles();
    // Written at once, recovery transactions or not.
    Task<std::optional<WorkspacePersistenceError>> persistDisplayIntent();
    // Writes a failed or deferred save, then the persistence's waiting frame-only save. Failures are
    // reported, never returned.
    Task<void> flush();
    void beginRecoveryTransaction();
    // The end of the outermost transaction always saves. Ending a transaction that is not open stops the
    // process.
    Task<std::optional<WorkspacePersistenceError>> endRecoveryTransaction();
    // Logs a write failure and, unless the persistence reports its own status, shows it as `failed`.
    void reportWriteFailure(const WorkspacePersistenceError& error);
    void reportWriteFailure(const DiagnosticErrorIdentity& error);

    // ---- Store operations that save: the change is made, then saved with `persist` ----
    Task<std::optional<WorkspaceMutationError>> setKnownDisplayIdentities(
        std::vector<KnownDisplayIdentity> identities);
    Task<std::optional<WorkspaceMutationError>> setAutomaticDisplayRecoveryEnabled(bool enabled);
    Task<std::optional<WorkspacePersistenceError>> setAutomaticRoutingEnabled(bool enabled);
    // Whether the store changed; a failed save is reported, not returned.
    Task<bool> recordFocus(WindowIdentifier window);
    // The project the window's record belonged to before, if any.
    Task<Expected<std::optional<ProjectID>, WorkspaceMutationError>> unassignWindow(WindowIdentifier window);
    Task<std::optional<WorkspaceMutationError>> releaseWindow(WindowIdentifier window);
    // When the save fails the store is put back to the workspace it held before.
    Task<std::optional<WorkspaceMutationError>> applyWorkspace(PersistedWorkspace workspace);
    Task<std::optional<WorkspaceMutationError>> applyLayoutReorder(
        ProjectLayoutConfiguration configuration, std::map<WindowRecordID, CodableFrame> frames,
        std::map<WindowRecordID, std::uint32_t> displays);
    Task<std::optional<WorkspaceMutationError>> updateProjectLayout(ProjectLayoutConfiguration configuration,
                                                                    ProjectStore::RecordSet freeformRecords);
    // Captures each window's frame into its record; a frame-only save follows when any record changed.
    // Returns how many records changed.
    Task<std::size_t> updateObservedWindows(std::vector<WindowDescriptor> descriptors);
    Task<std::optional<WorkspaceMutationError>> setActiveProject(ProjectID projectID);

    // ---- Readable state ----
    const Observable<std::uint64_t>& nextSnapshotSequence() const { return nextSnapshotSequence_; }
    const Observable<std::int64_t>& recoveryTransactionDepth() const { return recoveryTransactionDepth_; }
    const Observable<bool>& hasDeferredSemanticChanges() const { return hasDeferredSemanticChanges_; }
    const Observable<bool>& hasFailedSemanticSave() const { return hasFailedSemanticSave_; }
    const Observable<std::optional<Timestamp>>& lastSuccessfulSaveDate() const {
        return lastSuccessfulSaveDate_;
    }
    const Observable<std::optional<std::string>>& lastSaveErrorMessage() const {
        return lastSaveErrorMessage_;
    }
    const Observable<WorkspaceSaveStatus::State>& saveState() const { return saveState_; }
    bool reportsSaveStatus() const { return reportsSaveStatus_; }
    RecoveryDiagnostics& recoveryDiagnostics() { return recoveryDiagnostics_; }
    const RecoveryDiagnostics& recoveryDiagnostics() const { return recoveryDiagnostics_; }

    // Tells `callback` of every change of `field`, one of this controller's observable fields above.
    template <class T>
    [[nodiscard]] Connection subscribe(const Observable<T>& field,
                                       std::type_identity_t<UniqueFunction<void(const T&)>> callback) {
        return const_cast<Observable<T>&>(field).subscribe(std::move(callback));
    }

private:
    struct Snapshot {
        PersistedWorkspace workspace;
        std::uint64_t sequence;
    };
    // The store's state and its sequence number, taken together without a suspension in between.
    Snapshot takeSnapshot();
    void reportWriteFailureMessage(const std::string& message);
    void recordSuccessfulSave(Timestamp savedAt);
    // Saves after a store change that succeeded.
    Task<std::optional<WorkspaceMutationError>> persistChange();
    Task<void> saveTitles();
    // Ends the wait of a title save; true when no snapshot taken since holds every title change.
    bool takeTitleSave();

    Executor& executor_;
    ProjectStore& projectStore_;
    TimerScheduling* timers_;
    bool titleSavePending_ = false;
    // The newest snapshot taken before the last title change.
    std::uint64_t titleChangeSequence_ = 0;
    TimerToken titleSaveTimer_;
    // Held weakly by the title save's timer job, which may fire after the controller is gone.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
    std::shared_ptr<WorkspaceMutationWriter> writer_;
    Observable<std::uint64_t> nextSnapshotSequence_{0};
    Observable<std::int64_t> recoveryTransactionDepth_{0};
    Observable<bool> hasDeferredSemanticChanges_{false};
    Observable<bool> hasFailedSemanticSave_{false};
    RecoveryDiagnostics recoveryDiagnostics_;
    bool reportsSaveStatus_ = false;
    Observable<std::optional<Timestamp>> lastSuccessfulSaveDate_;
    Observable<std::optional<std::string>> lastSaveErrorMessage_;
    Observable<WorkspaceSaveStatus::State> saveState_{WorkspaceSaveStatus::State::idle};
    // Mirrors the persistence's save status; declared last so that it ends first.
    WorkspaceSaveStatusSubscription saveObservation_;
};

}  // namespace quorvane
