#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/ProjectID.h"
#include "model/ProjectListPlanning.h"
#include "model/VirtualProject.h"
#include "model/WindowIdentifier.h"
#include "model/WorkspaceValidationError.h"
#include "persistence/WorkspacePersistenceError.h"
#include "shortcuts/GlobalShortcutRegistrationFailure.h"
#include "shortcuts/ProjectSwitchOverlayPresenting.h"
#include "store/ProjectStoreError.h"
#include "workspace/DisplayControlsError.h"

// The types that the workspace controller and its callers share.
namespace quorvane {

struct TaskContext;

// Thrown out of a waiting `acquire` when the gate is destroyed: the waiting operation ends without running.
struct WorkspaceOperationGateClosed : std::exception {
    const char* what() const noexcept override { return "the workspace operation gate is gone"; }
};

// The first-in-first-out gate through which every operation that changes windows or the workspace model
// passes, one at a time. Main thread only.
//
// An acquire is not cancellable: a cancelled waiter still receives the gate in its turn and must release
// it. A release hands the gate straight to the oldest waiter. A release while the gate is free is a
// programming error and goes to the fatal stop. Waiters left when the gate is destroyed end without running:
// their acquire throws `WorkspaceOperationGateClosed`, which unwinds their frames.
class WorkspaceOperationCoordinator {
public:
    using FatalStop = std::function<void(const std::string& reason)>;

    // Without a fatal stop, a misplaced release logs at fault level and aborts.
    explicit WorkspaceOperationCoordinator(FatalStop fatalStop = {});
    ~WorkspaceOperationCoordinator();
    WorkspaceOperationCoordinator(const WorkspaceOperationCoordinator&) = delete;
    WorkspaceOperationCoordinator& operator=(const WorkspaceOperationCoordinator&) = delete;

    // `co_await acquire()` returns once the caller owns the gate.
    [[nodiscard]] auto acquire() {
        struct Awaiter {
            WorkspaceOperationCoordinator& gate;
            Waiter waiter{};
            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<> awaiting) {
                if (!gate.occupied_) {
                    gate.occupied_ = true;
                    return false;
                }
                waiter.handle = awaiting;
                gate.enqueue(waiter);
                return true;
            }
            void await_resume() const {
                if (waiter.closed) throw WorkspaceOperationGateClosed();
            }
        };
        return Awaiter{*this};
    }

    void release();

    bool isOccupied() const noexcept { return occupied_; }
    std::size_t waiterCount() const noexcept { return waiters_.size(); }

private:
    struct Waiter {
        TaskContext* context = nullptr;
        std::coroutine_handle<> handle;
        bool closed = false;
    };

    void enqueue(Waiter& waiter);

    FatalStop fatalStop_;
    bool occupied_ = false;
    std::deque<Waiter*> waiters_;
};

// The errors of the workspace controller's own operations. No text of its own.
struct WorkspaceControllerError {
    enum class Kind {
        assignmentRestoreFailed,   // windowID
        assignmentMinimizeFailed,  // windowID
        recoveryUnavailable,
    };

    Kind kind = Kind::recoveryUnavailable;
    WindowIdentifier windowID{};

    static WorkspaceControllerError assignmentRestoreFailed(WindowIdentifier window) {
        return {Kind::assignmentRestoreFailed, window};
    }
    static WorkspaceControllerError assignmentMinimizeFailed(WindowIdentifier window) {
        return {Kind::assignmentMinimizeFailed, window};
    }
    static WorkspaceControllerError recoveryUnavailable() { return {}; }

    friend bool operator==(const WorkspaceControllerError&, const WorkspaceControllerError&) = default;
};

// Why an edit of the project list was not committed.
struct ProjectEditingError {
    enum class Kind {
        shortcutsUnavailable,  // failure
        hiddenWindowsCouldNotBeRestored,
    };

    Kind kind = Kind::hiddenWindowsCouldNotBeRestored;
    GlobalShortcutRegistrationFailure failure{};

    static ProjectEditingError shortcutsUnavailable(GlobalShortcutRegistrationFailure failure) {
        return {Kind::shortcutsUnavailable, failure};
    }
    static ProjectEditingError hiddenWindowsCouldNotBeRestored() { return {}; }

    // Equal cases, and for `shortcutsUnavailable` equal failures.
    friend bool operator==(const ProjectEditingError& a, const ProjectEditingError& b) {
        return a.kind == b.kind && (a.kind != Kind::shortcutsUnavailable || a.failure == b.failure);
    }
};

// The user-readable description of the case.
std::string message(const ProjectEditingError& error);

// Any failure of a gated workspace operation: the controller's own refusal or the error of its body,
// passed through unchanged.
using WorkspaceOperationError =
    std::variant<WorkspaceControllerError, ProjectEditingError, ProjectStoreError, WorkspaceValidationError,
                 WorkspacePersistenceError, DisplayControlsError, ProjectMutationPlanningError>;

// An error of a narrower variant (the mutation controller's, say) as a workspace operation error.
template <class... Errors>
WorkspaceOperationError asOperationError(const std::variant<Errors...>& error) {
    return std::visit([](const auto& value) -> WorkspaceOperationError { return value; }, error);
}

// How a window moves in its project's layout order.
enum class WindowLayoutMove { first, earlier, later, automatic };

// The overlay presenter of a controller built without a visible switch overlay.
class NoopProjectSwitchOverlayPresenter final : public ProjectSwitchOverlayPresenting {
public:
    void present(const VirtualProject&, const std::optional<WindowDescriptor>&) override {}
    void dismiss() override {}
};

// A copy of the first project with the identity, or none.
std::optional<VirtualProject> findProject(const std::vector<VirtualProject>& projects, const ProjectID& id);

}  // namespace quorvane
