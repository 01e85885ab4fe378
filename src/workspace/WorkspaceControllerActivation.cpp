/*
 * Reacts to an application coming to the front by looking for one of its windows and either
 * switching to the project that holds it or, when that project is already active, handing over to
 * adoption. followApplicationActivation captures the process, the leases and a generation number
 * in one shared object, then runs a bounded series of attempts with pauses between them. An
 * attempt returns true when the activation is settled, which includes deciding to do nothing, and
 * false when it is worth trying again. Because windows, leases and the active project can change
 * while a coroutine is suspended, the captured conditions are tested again before anything is
 * acted on.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>

#include "async/CancellationToken.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/SavedWindowMatcher.h"
#include "workspace/WorkspaceController.h"

// Following the activation of another application: switching to the project of its window, or adopting the
// window into the active project.
namespace quorvane {
namespace {

using namespace std::chrono_literals;

// The delay before each attempt; as many attempts as delays.
constexpr std::array<Duration, 4> attemptDelays{0ms, 120ms, 300ms, 600ms};

}  // namespace

// Every condition must hold at the moment of the call, so an earlier true result says nothing
// after a co_await. The cancellation token is the current one, not one stored in the captured
// object.
bool WorkspaceController::canFollowApplicationActivation(const ActivationFollowing& following) const {
    return following.commandLease->isValid() && following.activationLease->isValid() &&
           !state_.projectBoardIsPresented.get() &&
           following.capturedGeneration == state_.applicationActivationGeneration.get() &&
           !CancellationToken::current().isCancelled() && following.isFrontmost() &&
           state_.acceptsRecoveryRequests.get() && state_.accessibilityIsGranted.get() &&
           !state_.recoveryHasStopped.get() && !state_.automationIsPaused.get();
}

// A null lease stands for the one currently held in the state.
Task<void> WorkspaceController::followApplicationActivation(std::int32_t processIdentifier,
                                                            LeasePointer activationLease) {
    if (state_.projectBoardIsPresented.get()) co_return;
    if (activationLease == nullptr) activationLease = state_.applicationActivationLease.get();
    if (!activationLease->isValid()) co_return;

    // A newer activation raises the generation again, which ends this call at its next test.
    const std::uint64_t generation = state_.applicationActivationGeneration.get() + 1;
    // Raised before the first full test, so even an activation refused just below ends an older
    // call: with 7 stored, this call captures 8 and a call still holding 7 fails its next test.
    // The two early returns above leave the number alone.
    state_.applicationActivationGeneration.set(generation);
    auto following = std::make_shared<ActivationFollowing>();
    following->processIdentifier = processIdentifier;
    following->activationLease = std::move(activationLease);
    following->commandLease = state_.windowCommandLease.get();
    following->capturedGeneration = generation;
    following->isFrontmost = [this, processIdentifier] { return frontmostProcess() == processIdentifier; };
    if (!canFollowApplicationActivation(*following)) co_return;

    for (;;) {
        // The handle is copied because the stored one may be replaced or cleared while this call
        // waits.
        if (state_.switchTask) {
            const TaskHandle<void> running = *state_.switchTask;
            co_await running.join();
            if (!canFollowApplicationActivation(*following)) co_return;
        }
        if (co_await attemptApplicationActivation(following)) co_return;
        logging::windowing().debug("Retrying application activation for PID %{public}d", processIdentifier);
        // With four delays, a failed attempt at index 3 is the last. The index is raised before
        // the delay is read, so after index 0 the wait is 120ms.
        if (static_cast<std::size_t>(following->attemptIndex) + 1 == attemptDelays.size()) co_return;
        ++following->attemptIndex;
        const Duration delay = attemptDelays[static_cast<std::size_t>(following->attemptIndex)];
        if (!canFollowApplicationActivation(*following)) co_return;
        if (delay > Duration::zero() && !co_await environment_.timers.sleep(delay)) co_return;
    }
}

Task<bool> WorkspaceController::attemptApplicationActivation(std::shared_ptr<ActivationFollowing> following) {
    // Read before the refresh suspends, so that a project change during it shows up in the
    // comparison below.
    const ProjectID noted = projectStore_.activeProjectID().get();
    const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    const std::function<bool()> isCurrent = [this, following] {
        return canFollowApplicationActivation(*following);
    };
    if (!isCurrent() || state_.isSwitching.get() || projectStore_.activeProjectID().get() != noted)
        co_return false;

    std::vector<WindowDescriptor> candidates;
    for (const WindowDescriptor& window : windows)
        if (window.processIdentifier == following->processIdentifier &&
            window.visibility != WindowVisibility::otherSpace)
            candidates.push_back(window);
    {
        // Matching takes the unbound windows of all processes, not just the activated one; only
        // the candidates' results are then looked up. Their IDs collect in the shared object, so a
        // window seen in recovery on one attempt still counts as such on later ones, even once it
        // is bound.
        std::vector<WindowDescriptor> unbound;
        for (const WindowDescriptor& window : windows)
            if (!projectStore_.recordID(window.id)) unbound.push_back(window);
        const WindowRecoveryResult matching = WindowRecoveryMatcher{}.match(
            projectStore_.matchableRecords(windows), unbound,
            {.unsettledTitleWindowIDs = projectStore_.unsettledTitleWindowIDs(unbound)});
        for (const WindowDescriptor& window : candidates) {
            const WindowRoutingRecoveryState state = windowRoutingRecoveryState(window.id, matching);
            if (state == WindowRoutingRecoveryState::reservedCandidate ||
                state == WindowRoutingRecoveryState::matchedRecordAwaitingBinding ||
                isBeingRecovered(window.id))
                following->recoveringWindowIDs.insert(window.id);
        }
    }

    // The workspace does not follow an application into full screen; a state it could not read is tried
    // again.
    const auto shownWith = [&](auto test) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const WindowDescriptor& window) {
            return !window.isMinimized && test(window);
        });
    };
    // Tested before the unreadable case: one window known to be full screen settles the activation
    // even if another's state could not be read.
    if (shownWith([](const WindowDescriptor& window) {
            return window.fullScreen.kind == WindowBooleanState::Kind::known && window.fullScreen.value;
        }))
        co_return true;
    if (shownWith([](const WindowDescriptor& window) {
            return window.fullScreen.kind != WindowBooleanState::Kind::known;
        }))
        co_return false;

    // A window the user minimised is followed only when it takes a tile in its project's layout.
    std::vector<WindowDescriptor> eligible;
    for (const WindowDescriptor& window : candidates)
        if (!window.isMinimized || projectStore_.ownsMinimizedState(window.id) ||
            isActiveLayoutMember(window))
            eligible.push_back(window);
    if (eligible.empty()) co_return false;
    // The sort is stable, so windows that compare equal keep their refreshed order and the first
    // of them is chosen.
    std::stable_sort(eligible.begin(), eligible.end(),
                     [&](const auto& a, const auto& b) { return activationCandidateOrder(a, b, noted); });
    const WindowDescriptor chosen = eligible.front();
    const std::optional<ProjectID> target = projectStore_.projectID(chosen.id);
    if (!target) co_return false;
    // Recovery holds back only a switch to another project; a recovering window of the active
    // project goes on to adoption.
    if (*target != noted && following->recoveringWindowIDs.contains(chosen.id)) {
        logging::windowing().debug("Not following the focus of a window being recovered into its project");
        co_return true;
    }

    if (*target == noted) {
        if (!isCurrent()) co_return false;
        // Starts false, so the attempt is repeated unless adoption sets it.
        auto handled = std::make_shared<bool>(false);
        co_await adoptActivatedWindow(isCurrent, following->processIdentifier, handled);
        co_return *handled;
    }

    // A failed write is reported but does not stop the switch.
    if (projectStore_.recordFocus(chosen.id)) {
        if (const auto error = co_await mutationController_.persist())
            mutationController_.reportWriteFailure(*error);
    }
    // The write may have suspended, so the window's project is compared too: if it moved from B to
    // C meanwhile, this attempt gives up instead of switching to B.
    if (!isCurrent() || state_.isSwitching.get() || projectStore_.activeProjectID().get() != noted ||
        projectStore_.projectID(chosen.id) != target)
        co_return false;
    co_await switchProject(*target, chosen.id, following->activationLease);
    // The active project is no longer compared with the noted one, as the switch is meant to
    // change it. The adoption result is dropped because the attempt counts as settled once the
    // switch has been made.
    if (isCurrent()) {
        const auto ignored = std::make_shared<bool>(false);
        co_await adoptActivatedWindow(isCurrent, following->processIdentifier, ignored);
    }
    co_return true;
}

}  // namespace quorvane
