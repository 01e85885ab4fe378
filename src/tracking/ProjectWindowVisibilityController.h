#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "model/ProjectID.h"
#include "model/WindowDescriptor.h"
#include "model/WindowRecordID.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/UuidGenerating.h"
#include "store/ProjectStore.h"
#include "windows/OwnWindowWriteEchoes.h"
#include "windows/RestoreFocusKeeper.h"
#include "windows/WindowVisibilityResult.h"
#include "windows/WindowVisibilityService.h"

namespace quorvane {

// How the workspace controller and the recovery controllers put a project's windows away and bring them
// back. Main thread.
class ProjectWindowVisibilityControlling {
public:
    virtual ~ProjectWindowVisibilityControlling() = default;

    virtual Task<WindowVisibilityBatchResult> minimizeWindows(std::vector<WindowDescriptor> windows) = 0;
    // Stops minimising once `requestAdmission` lapses (the admission of a project switch).
    virtual Task<WindowVisibilityBatchResult> minimizeWindows(
        std::vector<WindowDescriptor> windows, std::shared_ptr<GeometryWriteLease> requestAdmission) = 0;
    // Restores only the windows the system minimised itself.
    virtual Task<WindowVisibilityBatchResult> restoreOwnedWindows(std::vector<WindowDescriptor> windows) = 0;
    virtual Task<WindowVisibilityBatchResult> restoreWindows(std::vector<WindowDescriptor> windows,
                                                             bool requireOwnership) = 0;
    // Restores for a change that is no switch (a deletion, an assignment, a rule, a display's return): the
    // window the user is in keeps the focus.
    virtual Task<WindowVisibilityBatchResult> restoreWindowsKeepingFocus(
        std::vector<WindowDescriptor> windows, bool requireOwnership) {
        return restoreWindows(std::move(windows), requireOwnership);
    }
};

// Minimises or restores the windows of projects one at a time, off the main thread, with admission,
// assignment and ownership gates, pending-minimise requests that let a late minimise be recognised, and the
// ownership of minimised windows saved in the workspace. Main thread; keeps no state between batches. The
// store, the mutation controller, the service and the pool must outlive every batch.
class ProjectWindowVisibilityController final : public ProjectWindowVisibilityControlling {
public:
    using LeaseProvider = std::function<std::shared_ptr<GeometryWriteLease>()>;

    struct Environment {
        BackgroundPool* pool = nullptr;
        const ClockReading* clock = nullptr;
        UuidGenerating* uuids = nullptr;
        // Told of the events each minimise and restore will cause; may be none.
        OwnWindowWriteEchoes* echoes = nullptr;
        // Gives the focus back after restores the window manager answered with its focus; may be none.
        const RestoreFocusKeeper* focusKeeper = nullptr;
    };

    ProjectWindowVisibilityController(ProjectStore& projectStore,
                                      WorkspaceMutationController& mutationController,
                                      WindowVisibilityServicing& service, Environment environment);

    // Called once at the start of every minimise batch; none until the workspace controller installs its
    // window-command lease.
    void setMinimizationLease(LeaseProvider provider) { minimizationLease_ = std::move(provider); }
    // Whether the window manager shows a window again without focusing it; read at each restore. Until
    // set, or when it says no, the focus a restore gives is expected as the system's own.
    void setRestoresWithoutFocus(std::function<bool()> reading) {
        restoresWithoutFocus_ = std::move(reading);
    }

    // `operation` is minimize or restore. `requireOwnership` is read by restores, `requestAdmission` by
    // minimises.
    // `keepFocus`, read by restores: the window the user is in keeps the focus.
    Task<WindowVisibilityBatchResult> performBatch(WindowVisibilityOperation operation,
                                                   std::vector<WindowDescriptor> windows,
                                                   bool requireOwnership,
                                                   std::shared_ptr<GeometryWriteLease> requestAdmission,
                                                   bool keepFocus = false);

    Task<WindowVisibilityBatchResult> minimizeWindows(std::vector<WindowDescriptor> windows) override;
    Task<WindowVisibilityBatchResult> minimizeWindows(
        std::vector<WindowDescriptor> windows, std::shared_ptr<GeometryWriteLease> requestAdmission) override;
    Task<WindowVisibilityBatchResult> restoreOwnedWindows(std::vector<WindowDescriptor> windows) override;
    Task<WindowVisibilityBatchResult> restoreWindows(std::vector<WindowDescriptor> windows,
                                                     bool requireOwnership) override;
    Task<WindowVisibilityBatchResult> restoreWindowsKeepingFocus(std::vector<WindowDescriptor> windows,
                                                                 bool requireOwnership) override;

    // The record still belongs to the project and is bound, if at all, to this window.
    bool isRecordCurrent(const WindowRecordID& record, const ProjectID& project,
                         const WindowDescriptor& window) const;
    // The result of a minimise that the application completed after verification gave up.
    WindowVisibilityResult matchLateMinimize(const WindowVisibilityResult& result) const;
    // The failed result of a window whose ownership could not be saved, followed by the rollback's steps.
    WindowVisibilityResult saveMinimizedStateOwnership(
        const WindowVisibilityResult& result, const std::optional<WindowVisibilityResult>& rollback) const;

private:
    // Notes the pending minimise of each window of a minimise batch that is not minimised and holds none,
    // and saves them together, so that each window's request still follows a save holding its pending
    // minimise. The records noted; none when fewer than two were.
    Task<std::unordered_set<WindowRecordID>> persistPendingMinimizes(
        const std::vector<WindowDescriptor>& windows);

    struct WindowContext {
        WindowDescriptor window;
        WindowRecordID record;
        ProjectID project;
        bool hadValidPendingMinimize = false;
        bool observedDuringRequest = false;
    };

    // The managed window, none of `restored`, whose focus the user gave last, if after `after`.
    std::optional<FocusedWindow> latestUserFocus(const std::vector<WindowIdentifier>& restored,
                                                 WallTime after) const;
    // Tells the echoes what the minimise or restore of the window is about to report.
    void noteEchoes(const WindowDescriptor& window, bool minimizing) const;
    // Whether the window manager is known to show a window again without focusing it.
    bool restoresQuietly() const { return restoresWithoutFocus_ && restoresWithoutFocus_(); }
    Task<WindowVisibilityResult> recordMinimizeOwnership(const WindowContext& context,
                                                         WindowVisibilityResult result);
    Task<WindowVisibilityResult> recordRestoreOwnership(const WindowContext& context,
                                                        WindowVisibilityResult result);
    // Gives the ownership up and saves; the save's error, if one was made.
    Task<std::optional<WorkspacePersistenceError>> releaseOwnership(const WindowContext& context);

    LeaseProvider minimizationLease_;
    std::function<bool()> restoresWithoutFocus_;
    ProjectStore& projectStore_;
    WorkspaceMutationController& mutationController_;
    WindowVisibilityServicing& service_;
    Environment environment_;
};

}  // namespace quorvane
