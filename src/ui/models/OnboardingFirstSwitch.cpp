/*
 * Runs setup's trial switch to another project and the way back, as coroutines over the workspace
 * controller. The forward path saves the project to return to before it moves a window, and the
 * return path refuses to run without that saved source. After each switch the store's active
 * project and the newest recorded result are compared with the project asked for. The source is
 * cleared only at the end of a successful return, so a failed one can be tried again.
 */
#include "ui/models/OnboardingFirstSwitch.h"

#include <algorithm>

#include "app/AccessibilityPermissionController.h"
#include "app/OnboardingController.h"
#include "async/GeometryWriteLease.h"
#include "store/ProjectStore.h"
#include "ui/models/OnboardingActions.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

bool isCleanSwitch(const ProjectSwitchResult& result) {
    return result.windowFailureCount() == 0 && (!result.focusResult || result.focusResult->succeeded);
}

// Compares counts, not the windows themselves: 3 failures with 2 marked give false, 0 and 0 give
// true. Without a layout result nothing is marked, so one failure is enough for false.
bool boardShowsSwitchFailures(const ProjectSwitchResult& result, const ProjectStore& store) {
    const std::size_t marked = result.layoutResult ? layoutFailuresOf(*result.layoutResult, store).size() : 0;
    return static_cast<std::size_t>(result.windowFailureCount()) == marked;
}

std::optional<std::string> trialSwitchNote(const ProjectSwitchResult& result, bool waylandSession) {
    // Looks at whether there are results, not at whether they succeeded.
    const bool acted = !result.minimizeResult.results.empty() || !result.restoreResult.results.empty() ||
                       result.focusResult || (result.layoutResult && !result.layoutResult->windows.empty());
    if (acted && !result.notActedReason) return result.windowsKeptReason;
    // The first reason present wins, from the switch's own reasons down to the general sentence.
    const std::string why = result.notActedReason      ? *result.notActedReason
                            : result.windowsKeptReason ? *result.windowsKeptReason
                            : waylandSession           ? std::string(waylandSessionText)
                                                       : "Neither project holds an open window yet.";
    return "The trial switch acted on no window, so nothing on the screen changed. " + why;
}

std::optional<ProjectID> OnboardingFirstSwitch::target() const {
    const ProjectID& active = c_.store.activeProjectID().get();
    for (const VirtualProject& project : c_.store.projects().get())
        if (project.id != active) return project.id;
    // Reached when the store holds no project besides the active one; performFirstSwitch then
    // completes the step without switching.
    return std::nullopt;
}

// Turns an exception from the save into error text, so the coroutine can return the answer as it
// is.
std::optional<std::string> OnboardingFirstSwitch::completeStep() {
    try {
        c_.onboarding.completeStepMarkingWorkspaceUsable(OnboardingStep::firstSwitch);
        return std::nullopt;
    } catch (...) {
        return std::string(onboarding::notSavedMessage);
    }
}

// The pointer leads into the recorded results, so read it before that list changes. Null means
// that no switch has been recorded.
const ProjectSwitchResult* OnboardingFirstSwitch::newestResult() const {
    // Kept oldest first.
    const auto& results = c_.workspace->state().results.get();
    return results.empty() ? nullptr : &results.back();
}

Task<void> OnboardingFirstSwitch::switchTo(ProjectID project) {
    auto admission = std::make_shared<GeometryWriteLease>();
    // The local shared pointer keeps the controller alive until the awaited switch ends, whatever
    // happens to the member meanwhile.
    const auto workspace = c_.workspace;
    co_await workspace->switchProject(std::move(project), std::nullopt, std::move(admission));
}

Task<std::optional<std::string>> OnboardingFirstSwitch::performFirstSwitch() {
    // With source A and active project B the switch has happened. With source A and A still
    // active, an earlier try did not get through, and the switch runs again.
    const std::optional<ProjectID> source = c_.onboarding.progress().get().firstSwitchSource;
    // Switched already (perhaps by other means): only the step is left.
    if (source && *source != c_.store.activeProjectID().get()) co_return completeStep();
    const std::optional<ProjectID> destination = target();
    if (!destination) co_return completeStep();
    try {
        // Must come before the switch: if the save fails, no window has moved and there is nothing
        // to undo.
        c_.onboarding.recordFirstSwitchSource(c_.store.activeProjectID().get());
    } catch (...) {
        co_return std::string(undoNotSaved);
    }
    isWorking_.set(true);
    co_await switchTo(*destination);
    isWorking_.set(false);
    const ProjectSwitchResult* result = newestResult();
    // The newest result may belong to an earlier switch, so its target is checked as well as the
    // active project. On this exit the step stays open and the source stays saved, ready for a
    // retry.
    if (c_.store.activeProjectID().get() != *destination || result == nullptr ||
        result->targetProjectID != *destination)
        co_return std::string(switchIncomplete);
    const bool clean = isCleanSwitch(*result);
    note_ = trialSwitchNote(*result, c_.waylandSession && c_.waylandSession());
    std::optional<std::string> error = completeStep();
    // The window failures are reported only once setup has moved past this step. While it is still
    // the next step, the answer from completeStep stands.
    if (!clean && c_.onboarding.progress().get().nextStep() != OnboardingStep::firstSwitch)
        error = std::string(boardShowsSwitchFailures(*result, c_.store) ? switchedWithFailures
                                                                        : switchedWithFailuresInDiagnostics);
    co_return error;
}

Task<std::optional<std::string>> OnboardingFirstSwitch::returnToPreviousProject() {
    const std::optional<ProjectID> source = c_.onboarding.progress().get().firstSwitchSource;
    const auto& projects = c_.store.projects().get();
    const bool exists =
        source && std::any_of(projects.begin(), projects.end(),
                              [&](const VirtualProject& project) { return project.id == *source; });
    if (!exists || !c_.admitsExplicitCommands()) co_return std::string(previousUnavailable);
    // Each exit below has to set this back to false, or the window stays disabled.
    isWorking_.set(true);
    // The source can be active already, for instance after a return that switched but left some
    // windows behind. There is no project to switch to then, so its windows are arranged again.
    if (c_.store.activeProjectID().get() == *source) {
        const auto workspace = c_.workspace;
        const WorkspaceController::OperationResult arranged = co_await workspace->arrangeWindowsNow();
        // A filled result means failure here; an empty one means the windows were arranged.
        if (arranged) {
            isWorking_.set(false);
            co_return std::string(layoutNotRestored);
        }
    } else {
        co_await switchTo(*source);
        const ProjectSwitchResult* result = newestResult();
        if (result == nullptr || result->targetProjectID != *source || !isCleanSwitch(*result)) {
            isWorking_.set(false);
            co_return std::string(windowsNotRestored);
        }
    }
    // Checked after the await because the active project may have changed while the work ran.
    if (c_.store.activeProjectID().get() != *source) {
        isWorking_.set(false);
        co_return std::string(restoreIncomplete);
    }
    std::optional<std::string> error;
    try {
        // Once cleared, a second return answers `previousUnavailable`. If the clearing throws, the
        // windows are already back and only the error text tells of it.
        c_.onboarding.clearFirstSwitchSource();
    } catch (...) {
        error = std::string(onboarding::notSavedMessage);
    }
    isWorking_.set(false);
    co_return error;
}

}  // namespace quorvane
