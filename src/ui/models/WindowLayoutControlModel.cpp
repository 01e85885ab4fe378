/*
 * Works out how a window takes part in its project's layout, and applies a changed override.
 * Reading goes from the window to its bound record, on to the project's layout configuration, and
 * through the eligibility policy to a sentence. Writing starts in applyParticipation, which raises
 * the applying flag and spawns applyTask; that runs the change as a workspace operation and
 * returns through finish with an error text or none. The flag spans the whole trip, so a model has
 * at most one apply running.
 */
#include "ui/models/WindowLayoutControlModel.h"

#include <algorithm>

#include "async/Executor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/UniqueFunction.h"
#include "model/WindowDescriptor.h"
#include "model/WindowEligibilityPolicy.h"
#include "store/ProjectStore.h"
#include "ui/models/LayoutPresetName.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

using LayoutOperationResult = WorkspaceController::OperationResult;

// A named coroutine rather than a coroutine lambda: the window lives in this frame, so it stays
// valid even if the calling lambda is destroyed while the change is suspended.
Task<LayoutOperationResult> participationInGate(WorkspaceController& workspace, WindowDescriptor window,
                                                WindowLayoutOverride value) {
    co_return co_await workspace.setLayoutParticipation(std::move(window), value);
}

// Holds the model weakly and the controller strongly. The control may vanish while the change
// runs, but the controller must last until the operation is over, as the body below keeps only a
// plain reference to it.
Task<void> applyTask(std::weak_ptr<WindowLayoutControlModel> model,
                     std::shared_ptr<WorkspaceController> workspace, WindowDescriptor window,
                     WindowLayoutOverride value) {
    WorkspaceController& controller = *workspace;
    // Good for a single run, because the call moves the window out of the capture.
    UniqueFunction<Task<LayoutOperationResult>()> body = [&controller, window = std::move(window),
                                                          value]() mutable {
        return participationInGate(controller, std::move(window), value);
    };
    const LayoutOperationResult failure = co_await controller.performWorkspaceOperation(std::move(body));
    // An engaged result is an error. If the model is gone by now the outcome goes unreported, but
    // the operation has already run.
    if (const auto self = model.lock())
        self->finish(failure ? std::optional(WorkspaceController::operationErrorText(*failure))
                             : std::nullopt);
}

std::string sentence(const WindowLayoutDecision& decision, const ProjectLayoutConfiguration* configuration) {
    switch (decision.kind) {
        case WindowLayoutDecision::Kind::floating:
            return decision.reason == WindowLayoutDecision::Reason::applicationDefault
                       ? "Floating by application default."
                       : "Floating by window override.";
        case WindowLayoutDecision::Kind::excluded:
            return message(decision.exclusion);
        case WindowLayoutDecision::Kind::tiled:
            break;
    }
    // Only tiled windows get this far. A project without a stored configuration passes null and
    // gets the general wording, and freeform is worded apart because it keeps the user's
    // placement.
    if (configuration == nullptr) return "Eligible for layout.";
    if (configuration->preset == LayoutPreset::freeform) return "Keep my layout: remembers user placement.";
    return "Eligible for " + std::string(layoutPresetDisplayName(configuration->preset)) + ".";
}

}  // namespace

std::string layoutOverrideTitle(WindowLayoutOverride value) {
    switch (value) {
        case WindowLayoutOverride::automatic:
            return "Automatic";
        case WindowLayoutOverride::floating:
            return "Floating";
        case WindowLayoutOverride::tiled:
            return "Tiled";
    }
    return "Automatic";
}

std::optional<PersistedWindowRecord> boundRecord(const ProjectStore& store, const WindowDescriptor& window) {
    const auto& bindings = store.recordIDByWindowID().get();
    const auto bound = bindings.find(window.id);
    if (bound == bindings.end()) return std::nullopt;
    return store.record(bound->second);
}

WindowLayoutParticipation windowLayoutParticipation(const WindowDescriptor& window, const ProjectStore& store,
                                                    std::int32_t ownProcessIdentifier) {
    WindowLayoutParticipation result;
    result.accessibilityLabel =
        "Layout participation for " + window.applicationName + ", " + window.evidenceTitle();
    const auto record = boundRecord(store, window);
    // Set before the early return, so an unassigned record still shows its own override, while
    // hasProjectRecord stays false and keeps the picker disabled.
    if (record) result.shown = record->layoutOverride;
    if (!record || record->membership.kind != WindowMembership::Kind::project) {
        result.sentence = "Unassigned: no project layout.";
        return result;
    }
    result.hasProjectRecord = true;
    const auto& layouts = store.projectLayouts().get();
    const auto found = std::find_if(layouts.begin(), layouts.end(), [&](const ProjectLayoutConfiguration& c) {
        return c.projectID == record->membership.projectID;
    });
    // Points into the store's list, so it must not be kept beyond this call. Null means the
    // project has no configuration; the policy then gets an empty list of floating applications.
    const ProjectLayoutConfiguration* configuration = found != layouts.end() ? &*found : nullptr;
    static const std::vector<std::string> none;
    const WindowEligibilityPolicy policy{ownProcessIdentifier};
    const auto decision =
        policy.layoutDecision(window.automationMetadata(), record->layoutOverride,
                              configuration ? configuration->floatingApplicationBundleIdentifiers : none);
    result.sentence = sentence(decision, configuration);
    return result;
}

std::shared_ptr<WindowLayoutControlModel> WindowLayoutControlModel::make(
    MainExecutor& main, std::shared_ptr<WorkspaceController> workspace) {
    // The constructor is private, so std::make_shared cannot call it. Shared ownership from the
    // start is what makes weak_from_this work in applyParticipation.
    return std::shared_ptr<WindowLayoutControlModel>(
        new WindowLayoutControlModel(main, std::move(workspace)));
}

bool WindowLayoutControlModel::pickerEnabled(bool runtimeIsReady,
                                             const WindowLayoutParticipation& participation) const {
    return runtimeIsReady && workspace_->isReadyForEdits() && !isApplying_.get() &&
           participation.hasProjectRecord;
}

void WindowLayoutControlModel::applyParticipation(const WindowDescriptor& window,
                                                  WindowLayoutOverride value) {
    // A second request during a running apply is dropped, not queued.
    if (isApplying_.get()) return;
    // Raised before the spawn: if the task finished first, setting the flag afterwards would leave
    // it true with nothing left to clear it.
    isApplying_.set(true);
    errorMessage_.set(std::nullopt);
    spawn(main_, applyTask(weak_from_this(), workspace_, window, value));
}

void WindowLayoutControlModel::finish(std::optional<std::string> failure) {
    // The text is set before the flag drops, so code that reacts to the end of an apply can
    // already read it. On success the message stays none, as applyParticipation cleared it.
    if (failure) errorMessage_.set(failureLeadIn + *failure);
    isApplying_.set(false);
}

}  // namespace quorvane
