/*
 * Keeps the list of connected displays, decides which of the page's controls are usable and
 * forwards switches and scans to the runtime's controllers. make() builds the shared object, then
 * start() sets up the display reads, which end in refreshDisplays() and the displays_ observable.
 * The enabled tests build on runtimeIsReady() and read their inputs at each call, so no answer is
 * cached here.
 */
#include "ui/models/WorkspaceInspectorModel.h"

#include "app/AppPlatform.h"
#include "app/AppRuntimeController.h"
#include "async/Executor.h"
#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "platform/DisplayEventObserving.h"
#include "platform/ScreenListing.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

using WeakInspector = std::weak_ptr<WorkspaceInspectorModel>;

// The weak pointer is taken by value so the coroutine frame owns it; if the page closes before the
// task runs, the lock fails and nothing is read.
Task<void> firstDisplayRefresh(WeakInspector model) {
    if (const auto self = model.lock()) self->refreshDisplays();
    co_return;
}

// The workspace is held strongly across the wait, so the switch can finish after the page has
// closed. The model is locked only afterwards, to clear its message.
Task<void> switchTask(WeakInspector model, std::shared_ptr<WorkspaceController> workspace,
                      ProjectID project) {
    auto lease = std::make_shared<GeometryWriteLease>();
    co_await workspace->switchProject(std::move(project), std::nullopt, std::move(lease));
    if (const auto self = model.lock()) self->setProjectErrorMessage(std::nullopt);
}

}  // namespace

bool WorkspaceInspectorModel::runtimeIsReady(AccessibilityPermissionController::Status status,
                                             const WorkspaceRecoveryState& recovery,
                                             bool acceptsRecoveryRequests) {
    return status == AccessibilityPermissionController::Status::trusted &&
           recovery.kind == WorkspaceRecoveryState::Kind::ready && acceptsRecoveryRequests;
}

// make_shared cannot reach the private constructor. The shared_ptr must exist before start(),
// whose weak_from_this() would otherwise give an empty pointer.
std::shared_ptr<WorkspaceInspectorModel> WorkspaceInspectorModel::make(AppRuntimeController& runtime,
                                                                       AppPlatform& platform) {
    return std::shared_ptr<WorkspaceInspectorModel>(new WorkspaceInspectorModel(runtime, platform));
}

WorkspaceInspectorModel::WorkspaceInspectorModel(AppRuntimeController& runtime, AppPlatform& platform)
    : runtime_(runtime),
      main_(platform.main),
      screens_(platform.screens),
      displayEvents_(platform.displayEvents),
      ownProcessIdentifier_(platform.ownProcessIdentifier) {}

void WorkspaceInspectorModel::start() {
    spawn(main_, firstDisplayRefresh(weak_from_this()));
    auto subscription = displayEvents_.observeDisplayEvents([weak = weak_from_this()](const DisplayEvent&) {
        if (const auto self = weak.lock()) self->refreshDisplays();
    });
    // On failure displaySubscription_ stays empty, and later display changes do not reach
    // refreshDisplays().
    if (subscription) displaySubscription_ = std::move(subscription.value());
}

bool WorkspaceInspectorModel::accessibilityTrusted() const {
    return runtime_.permission().status().get() == AccessibilityPermissionController::Status::trusted;
}

bool WorkspaceInspectorModel::runtimeIsReady() const {
    return runtimeIsReady(runtime_.permission().status().get(), runtime_.recovery().state().get(),
                          runtime_.workspace().state().acceptsRecoveryRequests.get());
}

// Unlike projectCellsEnabled(), this does not look at isSwitching, so a running switch leaves the
// buttons enabled.
bool WorkspaceInspectorModel::switchButtonsEnabled() const {
    return runtimeIsReady() && !runtime_.workspace().state().isUpdatingAssignment.get();
}

// The control collaborator may be null; then no compatibility task can hold back a scan.
bool WorkspaceInspectorModel::scanEnabled() const {
    const auto& control = runtime_.collaborators().control;
    return runtimeIsReady() && !runtime_.discovery().isScanning().get() &&
           !(control && control->compatibilityTask()) && !runtime_.workspace().state().isSwitching.get();
}

bool WorkspaceInspectorModel::projectCellsEnabled() const {
    const auto& state = runtime_.workspace().state();
    return runtimeIsReady() && !state.isSwitching.get() && !state.isUpdatingAssignment.get();
}

// Screens that yield no descriptor are left out. The list is built in full before the single
// set(), so observers never see it half filled.
void WorkspaceInspectorModel::refreshDisplays() {
    std::vector<DisplayDescriptor> displays;
    for (const PlatformScreen& screen : screens_.screens())
        if (auto display = DisplayDescriptor::make(screen)) displays.push_back(std::move(*display));
    displays_.set(std::move(displays));
}

void WorkspaceInspectorModel::switchProject(ProjectID project) {
    spawn(main_, switchTask(weak_from_this(), runtime_.collaborators().workspace, std::move(project)));
}

void WorkspaceInspectorModel::scanWindows() {
    runtime_.discovery().refresh(accessibilityTrusted());
}

}  // namespace quorvane
