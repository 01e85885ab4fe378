/*
 * Implements the contended side of a one-at-a-time coroutine gate, plus an error text and a
 * project lookup. An `acquire` on a free gate just sets `occupied_` and continues; on an occupied
 * one it queues its `Waiter` through `enqueue`. `release` later resumes the oldest waiter or, with
 * none queued, clears `occupied_`.
 */
#include "workspace/WorkspaceModels.h"

#include <algorithm>
#include <cstdlib>

#include "async/TaskContext.h"
#include "platform/LogCategories.h"

namespace quorvane {

WorkspaceOperationCoordinator::WorkspaceOperationCoordinator(FatalStop fatalStop)
    : fatalStop_(std::move(fatalStop)) {}

WorkspaceOperationCoordinator::~WorkspaceOperationCoordinator() {
    // Each waiter resumes into a throwing `acquire`, so its operation unwinds instead of running.
    for (Waiter* waiter : std::exchange(waiters_, {})) {
        // Set before the resume is posted, because `await_resume` reads it to choose between
        // returning and throwing.
        waiter->closed = true;
        detail::postResume(*waiter->context, waiter->handle);
    }
}

void WorkspaceOperationCoordinator::enqueue(Waiter& waiter) {
    waiter.context = &detail::requireTaskContext();
    // The queue holds a bare pointer into the suspended coroutine's frame, so that frame must
    // outlive its entry here.
    waiters_.push_back(&waiter);
}

void WorkspaceOperationCoordinator::release() {
    if (!occupied_) {
        const std::string reason = "The workspace operation gate was released without an acquire.";
        if (fatalStop_) {
            fatalStop_(reason);
            return;
        }
        logging::lifecycle().fault("%{public}s", reason);
        std::abort();
    }
    // With A holding the gate and B queued, A's release resumes B; B's release finds the queue
    // empty and frees the gate.
    if (waiters_.empty()) {
        occupied_ = false;
        return;
    }
    // The gate passes straight to the oldest waiter: `occupied_` stays set.
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    detail::postResume(*next->context, next->handle);
}

std::string message(const ProjectEditingError& error) {
    switch (error.kind) {
        case ProjectEditingError::Kind::shortcutsUnavailable:
            return "Projects were not changed. " + error.failure.message() +
                   " Choose another shortcut and try again.";
        case ProjectEditingError::Kind::hiddenWindowsCouldNotBeRestored:
            return "The project was kept because one or more Quorvane-hidden windows could not be restored. "
                   "Open the affected application and retry.";
    }
    return {};
}

std::optional<VirtualProject> findProject(const std::vector<VirtualProject>& projects, const ProjectID& id) {
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const VirtualProject& project) { return project.id == id; });
    if (found == projects.end()) return std::nullopt;
    return *found;
}

}  // namespace quorvane
