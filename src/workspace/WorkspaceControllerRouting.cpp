/*
 * Assigns windows to projects and then shows or hides them to match. The decision is kept apart
 * from its effects: decide and evaluateRules work from the gathered inputs, while routeWindows
 * collects those inputs, stores the outcome and writes the sentence shown for the window. Since
 * the steps in between can suspend, routeWindows reads the window list and the store afresh for
 * each window and checks the runtime generation. A window deferred during its application's launch
 * grace can start a timer that runs discovery again.
 */
#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "model/WindowEligibilityPolicy.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/SavedWindowMatcher.h"
#include "workspace/WorkspaceController.h"

// Routing of windows by the application rules.
namespace quorvane {

namespace {

constexpr const char* kSaveFailedSentence =
    "Could not save automatic assignment. Retry Save in recovery diagnostics.";
constexpr const char* kVisibilityFailedSentence =
    "Assignment kept, but project visibility could not be applied. Retry by switching projects.";

std::string originSentence(const AssignmentOrigin& origin) {
    switch (origin.kind) {
        case AssignmentOrigin::Kind::applicationRule:
            return "Automatic \u00B7 application rule";
        case AssignmentOrigin::Kind::manual:
            return "Manual override";
        case AssignmentOrigin::Kind::currentProject:
            return "Automatic \u00B7 project active on admission";
    }
    return {};
}

// Contested means that the matcher listed the window as a candidate in an ambiguity, so more
// evidence is needed before it can be told apart.
bool isContested(const WindowIdentifier& window, const WindowRecoveryResult& result) {
    return std::ranges::any_of(result.ambiguities, [&](const WindowRecoveryAmbiguity& ambiguity) {
        return std::ranges::find(ambiguity.candidateWindowIDs, window) != ambiguity.candidateWindowIDs.end();
    });
}

// The pointer refers into the vector passed in, so callers keep that vector in a local variable
// for as long as they use the result. Null means not found.
const WindowDescriptor* findWindow(const std::vector<WindowDescriptor>& windows, const WindowIdentifier& id) {
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [&](const WindowDescriptor& each) { return each.id == id; });
    return found == windows.end() ? nullptr : &*found;
}

// What routing inputs one window decision reads.
struct RoutingInputs {
    // Most members are references, some of them to temporaries made in the call to decide. The
    // struct must not outlive that call.
    const WindowDescriptor& window;
    const std::optional<PersistedWindowRecord>& record;
    WindowRoutingTrigger trigger;
    WindowRoutingRecoveryState recoveryState;
    bool routingEnabled;
    const std::vector<ApplicationRoutingRule>& rules;
    const ProjectID& activeProject;
    std::int32_t ownProcessIdentifier;
};

// The order of the tests is the precedence: a window that may not be controlled is skipped before
// recovery is considered, and recovery comes before the rules, so that a rule cannot claim a
// window a saved record may own.
WindowRoutingDecision evaluateRules(const RoutingInputs& in) {
    const WindowEligibilityPolicy policy{in.ownProcessIdentifier};
    if (const auto exclusion = policy.controlExclusion(in.window.automationMetadata()))
        return WindowRoutingDecision::skip(WindowRoutingReason::ineligible(*exclusion));
    // A window that already has a record is past this question and goes on to the rules.
    if (!in.record && in.recoveryState != WindowRoutingRecoveryState::clear)
        return WindowRoutingDecision::deferred(WindowRoutingReason::recovery(in.recoveryState));
    // Rules match on the bundle identifier, so without a stable one there is nothing to match.
    // Such a window is skipped and does not join the active project either.
    if (!in.window.hasPersistentBundleIdentifier || !isStableBundleIdentifier(in.window.bundleIdentifier))
        return WindowRoutingDecision::skip({WindowRoutingReason::Kind::unstableApplicationIdentity, {}, {}});
    std::vector<const ApplicationRoutingRule*> matching;
    for (const ApplicationRoutingRule& rule : in.rules)
        if (rule.isEnabled && rule.bundleIdentifier == in.window.bundleIdentifier) matching.push_back(&rule);
    // Exactly one enabled rule must match. Two enabled rules for the same application lead to a
    // skip, even if both name the same project.
    if (matching.size() == 1)
        return WindowRoutingDecision::assign(matching.front()->projectID,
                                             AssignmentOrigin::applicationRule(matching.front()->id));
    if (matching.size() > 1)
        return WindowRoutingDecision::skip({WindowRoutingReason::Kind::conflictingEnabledRules, {}, {}});
    // With no matching rule, a window without a record joins the active project, and so does a
    // recorded one that was told to follow its rule. Applying the rules to existing windows
    // instead leaves a recorded window where it is.
    if (!in.record || in.trigger != WindowRoutingTrigger::applyRulesToExistingWindows)
        return WindowRoutingDecision::assign(in.activeProject, AssignmentOrigin::currentProject());
    return WindowRoutingDecision::preserve(in.record->membership, in.record->assignmentOrigin,
                                           {WindowRoutingReason::Kind::existingAutomaticAssignment, {}, {}});
}

// The follow trigger is the one way past a manual override: it skips the block that preserves
// existing records and goes straight to the rules, provided routing is enabled.
WindowRoutingDecision decide(const RoutingInputs& in) {
    const bool follow = in.trigger == WindowRoutingTrigger::followApplicationRule;
    if (in.record && !follow) {
        const auto preserve = [&](WindowRoutingReason::Kind why) {
            return WindowRoutingDecision::preserve(in.record->membership, in.record->assignmentOrigin,
                                                   {why, {}, {}});
        };
        // Tested before the routing switch, so a manual assignment is reported as a manual
        // override even while routing is off.
        if (in.record->assignmentOrigin.kind == AssignmentOrigin::Kind::manual)
            return preserve(WindowRoutingReason::Kind::manualOverride);
        if (!in.routingEnabled) return preserve(WindowRoutingReason::Kind::routingDisabled);
        // Discovery does not move a window that has a record, so a changed rule reaches existing
        // windows through the other triggers.
        if (in.trigger == WindowRoutingTrigger::discovery)
            return preserve(WindowRoutingReason::Kind::existingAutomaticAssignment);
        return evaluateRules(in);
    }
    // Reached by windows without a record and by the follow trigger. Only the two together with a
    // record ask for the override to be cleared; a window without one stays unmanaged.
    if (!in.routingEnabled) {
        if (follow && in.record) return WindowRoutingDecision::clearOverrideWhileRoutingDisabled();
        return WindowRoutingDecision::leaveUnmanaged({WindowRoutingReason::Kind::routingDisabled, {}, {}});
    }
    return evaluateRules(in);
}

}  // namespace

// Gives routing a repeatable order by process and then by element hash. Windows of processes 40,
// 12 and 40 come out as 12, 40, 40, and equal keys keep their incoming order.
void sortWindowsForRouting(std::vector<WindowDescriptor>& windows) {
    std::stable_sort(windows.begin(), windows.end(),
                     [](const WindowDescriptor& a, const WindowDescriptor& b) {
                         if (a.processIdentifier != b.processIdentifier)
                             return a.processIdentifier < b.processIdentifier;
                         return a.id.accessibilityElementHash < b.id.accessibilityElementHash;
                     });
}

// The list passed in says which windows to consider, not what they look like now; that comes from
// currentList. holdsEnded stops the launch grace from holding a window back, but ambiguous matches
// and unsettled titles still do.
Task<void> WorkspaceController::routeWindows(std::vector<WindowDescriptor> windows,
                                             WindowRoutingTrigger trigger,
                                             std::optional<WindowIdentifier> onlyWindowID,
                                             bool applyVisibility, bool holdsEnded) {
    // Remembered so that work begun under one runtime generation stops once another has replaced
    // it.
    const int generation = state_.runtimeGeneration.get();
    sortWindowsForRouting(windows);
    // Without the hook, the list passed in stands for the current one, and changes made while this
    // coroutine is suspended are not seen through it.
    const auto currentList = [&] { return hooks_.currentWindows ? hooks_.currentWindows() : windows; };
    if (hooks_.currentWindows) {
        std::unordered_set<WindowIdentifier> present;
        for (const WindowDescriptor& each : hooks_.currentWindows()) present.insert(each.id);
        // Sentences for windows that have gone are removed first, so the diagnostics do not grow
        // with closed windows.
        auto kept = state_.routingDiagnostics.get();
        std::erase_if(kept, [&](const auto& entry) { return !present.contains(entry.first); });
        state_.routingDiagnostics.set(std::move(kept));
    }
    const auto setSentence = [this](const WindowIdentifier& window, std::string sentence) {
        auto diagnostics = state_.routingDiagnostics.get();
        diagnostics[window] = std::move(sentence);
        state_.routingDiagnostics.set(std::move(diagnostics));
    };

    for (const WindowDescriptor& given : windows) {
        if (onlyWindowID && *onlyWindowID != given.id) continue;
        if (!isRuntimeGenerationCurrent(generation)) co_return;
        const std::vector<WindowDescriptor> current = currentList();
        const WindowDescriptor* found = findWindow(current, given.id);
        // A window that closed, or whose metadata changed in a way that matters to layout, is
        // passed over: the list that named it no longer describes it.
        if (found == nullptr || !found->automationMetadata().isLayoutEquivalent(given.automationMetadata()))
            continue;
        const WindowDescriptor window = *found;
        // A window back after a scan lost it is the one its record holds, routed as it was.
        if (projectStore_.bindHeldWindow(window.id))
            if (auto saveError = co_await mutationController_.persist())
                mutationController_.reportWriteFailure(*saveError);
        // Read after bindHeldWindow, which may just have given the window its record. Read
        // earlier, a returning window would be treated as a new one.
        const auto recordID = projectStore_.recordID(window.id);
        const std::optional<PersistedWindowRecord> record =
            recordID ? projectStore_.record(*recordID) : std::optional<PersistedWindowRecord>{};

        // The matcher gets the whole set of unbound windows, not just this one, because several
        // windows can compete for the same saved record.
        std::vector<WindowDescriptor> unbound;
        for (const WindowDescriptor& each : current)
            if (!projectStore_.recordID(each.id)) unbound.push_back(each);
        const std::unordered_set<WindowIdentifier> unsettled = projectStore_.unsettledTitleWindowIDs(unbound);
        const WindowRecoveryResult matches = WindowRecoveryMatcher{}.match(
            projectStore_.matchableRecords(current), unbound, {.unsettledTitleWindowIDs = unsettled});
        WindowRoutingRecoveryState recoveryState = windowRoutingRecoveryState(window.id, matches);
        // The grace belongs to the process, so windows of one application share its end.
        const bool withinGrace = projectStore_.isWithinLaunchGracePeriod(window.processIdentifier);
        // A window that saved records claim with equal evidence is one of theirs, not a new window: it
        // waits until the matching tells which, however long that takes. So does one whose title may still
        // tell which record it is, whatever switch comes meanwhile.
        const bool undecided = unsettled.contains(window.id) || isBeingRecovered(window.id);
        // Past the grace, a reserved window that is neither contested nor undecided becomes clear
        // and goes on to the rules. Within the grace the same window stays reserved and is
        // deferred, unless holdsEnded is set.
        if (recoveryState == WindowRoutingRecoveryState::reservedCandidate && (holdsEnded || !withinGrace) &&
            !isContested(window.id, matches) && !undecided)
            recoveryState = WindowRoutingRecoveryState::clear;

        const WindowRoutingDecision decision =
            decide({window, record, trigger, recoveryState, projectStore_.automaticRoutingEnabled().get(),
                    projectStore_.applicationRules().get(), projectStore_.activeProjectID().get(),
                    environment_.ownProcessIdentifier});
        // Stays false for windows that were skipped, deferred or left unmanaged, so their
        // visibility is not touched.
        bool showOrHide = false;
        switch (decision.kind) {
            case WindowRoutingDecision::Kind::preserve:
                setSentence(window.id, originSentence(decision.origin));
                // Application recovery puts away again, a bounded number of times, what it put away.
                showOrHide =
                    applyVisibility && trigger == WindowRoutingTrigger::discovery &&
                    !(hooks_.isWindowPutAwayByRecovery && hooks_.isWindowPutAwayByRecovery(window.id));
                break;
            case WindowRoutingDecision::Kind::assign: {
                std::optional<WorkspaceOperationError> failure;
                // The save runs only if the store accepted the assignment. A refusal by the store
                // and a failed save produce the same sentence.
                if (auto error = projectStore_.assignWindow(window, decision.projectID, decision.origin,
                                                            std::nullopt, {}))
                    failure = *error;
                else if (auto saveError = co_await mutationController_.persist())
                    failure = *saveError;
                setSentence(window.id, failure ? kSaveFailedSentence : originSentence(decision.origin));
                // Asks the store instead of looking at failure: an assignment can stand in memory
                // although its save failed, and the window should then still be shown or hidden to
                // match.
                showOrHide = applyVisibility && projectStore_.projectID(window.id) == decision.projectID;
                break;
            }
            case WindowRoutingDecision::Kind::deferred:
                // Only a reservation within the grace has a known moment at which it may clear.
                // The other deferred windows get no timer.
                if (recoveryState == WindowRoutingRecoveryState::reservedCandidate && withinGrace)
                    routeAgainWhenLaunchGraceEnds(window.processIdentifier);
                [[fallthrough]];
            case WindowRoutingDecision::Kind::leaveUnmanaged:
            case WindowRoutingDecision::Kind::skip:
                setSentence(window.id, explanation(decision.reason));
                break;
            case WindowRoutingDecision::Kind::clearOverrideWhileRoutingDisabled:
                break;
        }
        if (!showOrHide) continue;

        // The window may have changed while the save ran.
        if (!isRuntimeGenerationCurrent(generation)) continue;
        // If the window had a record before, it must still have the same one. If it had none, the
        // record it was just given is accepted.
        const auto boundNow = projectStore_.recordID(window.id);
        if (!boundNow || (recordID && *boundNow != *recordID)) continue;
        // Fetched again because the earlier list predates the save; the visibility change should
        // act on the window as it is now.
        const std::vector<WindowDescriptor> latest = currentList();
        const WindowDescriptor* fresh = findWindow(latest, window.id);
        if (fresh == nullptr || !fresh->automationMetadata().isLayoutEquivalent(window.automationMetadata()))
            continue;
        // The metadata can be equivalent for layout and still have become ineligible for control,
        // so the policy is asked once more.
        if (WindowEligibilityPolicy{environment_.ownProcessIdentifier}.controlExclusion(
                fresh->automationMetadata()))
            continue;
        // A returned error replaces the sentence set above, while the assignment itself stays.
        if (co_await applyAssignmentVisibility(*fresh)) setSentence(window.id, kVisibilityFailedSentence);
    }
}

void WorkspaceController::routeAgainWhenLaunchGraceEnds(std::int32_t processIdentifier) {
    const std::optional<Timestamp> end = projectStore_.launchGracePeriodEnd(processIdentifier);
    if (!end) return;
    // A run pending for an earlier or equal time is kept. With one pending for 100, an end of 105
    // changes nothing, while an end of 95 cancels it and starts a new one.
    if (state_.launchGraceRoutingTask && !state_.launchGraceRoutingTask->isDone() &&
        state_.launchGraceRoutingAt <= *end)
        return;
    if (state_.launchGraceRoutingTask) state_.launchGraceRoutingTask->cancel();
    state_.launchGraceRoutingAt = *end;
    // A millisecond past the end, so that the grace has surely ended when the routing runs.
    const auto delay = std::chrono::ceil<Duration>(
                           std::chrono::duration<double>(std::max(0.0, *end - projectStore_.now()))) +
                       std::chrono::milliseconds(1);
    // The task gets a weak pointer, so a waiting timer does not keep the controller alive.
    state_.launchGraceRoutingTask =
        spawn(environment_.mainExecutor, runRoutingAfterLaunchGrace(weak_from_this(), delay));
}

// Locks the controller briefly before the sleep and again after it. If the controller is gone by
// then, or the sleep reports false, the run ends without routing.
Task<void> WorkspaceController::runRoutingAfterLaunchGrace(std::weak_ptr<WorkspaceController> weak,
                                                           Duration delay) {
    TimerScheduling* timers = nullptr;
    if (auto self = weak.lock()) timers = &self->environment_.timers;
    if (timers == nullptr || !co_await timers->sleep(delay)) co_return;
    if (auto self = weak.lock()) co_await self->processDiscoveredWindows();
}

Task<void> WorkspaceController::applyApplicationRules(WindowRoutingTrigger trigger,
                                                      std::optional<WindowIdentifier> focusedWindow) {
    // Taken before the refresh: if the runtime changes while the windows are being listed, the
    // list is discarded and neither routing nor layout follows.
    const int generation = state_.runtimeGeneration.get();
    std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!isRuntimeGenerationCurrent(generation)) co_return;
    // When the hook is set it takes over the routing of this snapshot, and routeWindows is not
    // called directly from here.
    if (hooks_.onRoutingSnapshot)
        co_await hooks_.onRoutingSnapshot(std::move(windows), trigger, focusedWindow);
    else
        co_await routeWindows(std::move(windows), trigger, focusedWindow, true);
    // Runs after the routing has finished, so the layout is computed from the new assignments.
    co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
}

}  // namespace quorvane
