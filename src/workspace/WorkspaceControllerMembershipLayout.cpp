/*
 * Decides whether the active project needs a new layout pass and drives that pass to an end.
 * requestMembershipLayout compares the current windows with the stored bindings and snapshot,
 * condenses the situation into an attempt, and skips it if the same attempt was the last one
 * recorded. Otherwise it applies the layout, using isTransient to decide on repetition, and may
 * leave one delayed task behind. That task, runMembershipRetry, comes back through the operation
 * gate and calls requestMembershipLayout with retries turned off, which ends the chain. The shared
 * state holds the last attempt, the retry task and the unresolved flag.
 */
#include <algorithm>
#include <chrono>

#include "async/CancellationToken.h"
#include "layout/ProjectLayoutApplying.h"
#include "model/WindowEligibilityPolicy.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Membership layout: lays the active project out again when its members, or what matters to their
// layout, changed since the last clean layout; repeats transient failures twice in place and once later.
namespace quorvane {

namespace {

using OutcomeKind = ProjectLayoutWindowResult::Outcome::Kind;

// Accessibility errors that a repetition cannot cure: not implemented, notification, action or attribute
// unsupported, invalid element.
bool isPermanentFailure(const ProjectLayoutWindowResult& window) {
    // A failure without a control result gives no evidence of being permanent, so it counts as
    // worth repeating.
    if (!window.controlResult) return false;
    return std::any_of(window.controlResult->steps.begin(), window.controlResult->steps.end(),
                       [](const WindowControlStep& step) {
                           // One matching step is enough to make the whole window permanent. A
                           // code outside this list, such as -25204 (cannot complete), leaves the
                           // failure open to repetition.
                           const auto code = step.axErrorCode;
                           return code == -25208 || code == -25207 || code == -25206 || code == -25205 ||
                                  code == -25202;
                       });
}

// Geometry failures count on their own only when no window is stale or failed; otherwise the
// windows decide. For example, a geometry failure together with one window that failed with -25205
// is not transient: the first condition is blocked by the failed window, and the second by its
// permanent error.
bool isTransient(const ProjectLayoutResult& result) {
    const bool anyStaleOrFailed =
        std::any_of(result.windows.begin(), result.windows.end(), [](const auto& w) {
            return w.outcome.kind == OutcomeKind::stale || w.outcome.kind == OutcomeKind::failed;
        });
    const bool transient =
        (!result.geometryFailures.empty() && !anyStaleOrFailed) ||
        std::any_of(result.windows.begin(), result.windows.end(), [](const auto& window) {
            return window.outcome.kind == OutcomeKind::stale ||
                   (window.outcome.kind == OutcomeKind::failed && !isPermanentFailure(window));
        });
    // Lack of space on any display vetoes repetition, since laying out the same windows again does
    // not create room.
    const bool noRoom = std::any_of(result.plan.displays.begin(), result.plan.displays.end(),
                                    [](const auto& display) { return display.hasInsufficientSpace; });
    return transient && !noRoom;
}

// Position and size do not matter to membership: a valid frame becomes the unit rectangle.
WindowAutomationMetadata eligibilityOf(const WindowDescriptor& window) {
    WindowAutomationMetadata metadata = window.automationMetadata();
    // Attempts therefore compare equal when a window merely moved or went from 800 by 600 to 400
    // by 300, while a frame that becomes invalid still makes a new attempt.
    metadata.frame = metadata.hasValidFrame() ? std::optional(Rect(0, 0, 1, 1)) : std::nullopt;
    return metadata;
}

}  // namespace

// The caller is told nothing about the outcome. With allowsRetry false the repetitions in place
// still happen, but no delayed task is scheduled after them.
Task<void> WorkspaceController::requestMembershipLayout(bool allowsRetry) {
    const std::shared_ptr<ProjectLayoutApplying> layouts = state_.layoutController.get();
    // Nothing is stored on this path, so a later request is not mistaken for a repetition of this
    // one.
    if (!layouts || !geometryWritesAdmitted() || state_.automationIsPaused.get()) {
        logging::windowing().debug(
            "Membership layout deferred: controller=%{bool}d, geometry=%{bool}d, paused=%{bool}d",
            layouts != nullptr, geometryWritesAdmitted(), state_.automationIsPaused.get());
        co_return;
    }

    const ProjectID active = projectStore_.activeProjectID().get();
    const std::vector<WindowDescriptor> all =
        hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
    std::vector<WindowDescriptor> windows;
    for (const auto& window : all)
        if (projectStore_.projectID(window.id) == active) windows.push_back(window);
    std::unordered_map<WindowIdentifier, WindowRecordID> bindings;
    for (const auto& window : windows)
        if (const auto record = projectStore_.recordID(window.id)) bindings.emplace(window.id, *record);
    std::optional<ProjectLayoutConfiguration> configuration;
    if (const auto* found = layoutConfiguration(active)) configuration = *found;

    std::optional<WindowIdentifier> focused = focusedWindowIdentifier(all);
    // Focus in another project must not influence this layout. The reset also guarantees that the
    // search for the focused window below finds an entry, which is dereferenced without a check.
    if (focused &&
        std::none_of(windows.begin(), windows.end(), [&](const auto& w) { return w.id == *focused; }))
        focused.reset();

    // A tiled focused window that is not the remembered primary forces a pass in the focus preset.
    bool focusNeedsPass = false;
    if (configuration && configuration->preset == LayoutPreset::focus && focused) {
        const auto recordID = projectStore_.recordID(*focused);
        const auto record = recordID ? projectStore_.record(*recordID) : std::nullopt;
        const auto window =
            std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.id == *focused; });
        if (record) {
            const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
            if (policy
                    .layoutDecision(window->automationMetadata(), record->layoutOverride,
                                    configuration->floatingApplicationBundleIdentifiers)
                    .kind == WindowLayoutDecision::Kind::tiled) {
                const auto primaries = layouts->primaries(active);
                // With no remembered primaries this is true as well, so a tiled focused window
                // then forces a pass.
                focusNeedsPass = std::none_of(primaries.begin(), primaries.end(),
                                              [&](const auto& entry) { return entry.second == *recordID; });
            }
        }
    }

    // The bindings comparison is what notices a departed window. If three windows were laid out
    // and two remain, the check over the remaining two would pass, because it does not look for
    // snapshot entries without a window.
    if (!state_.membershipLayoutUnresolved.get() && !focusNeedsPass &&
        bindings == state_.membershipBindings.get()) {
        const auto& snapshot = state_.membershipSnapshot.get();
        const bool unchanged = std::all_of(windows.begin(), windows.end(), [&](const auto& window) {
            const auto entry = snapshot.find(window.id);
            return entry != snapshot.end() && entry->second.isLayoutEquivalent(window.automationMetadata());
        });
        if (unchanged) {
            logging::windowing().debug("Membership layout unchanged: active=%ld",
                                       static_cast<long>(windows.size()));
            co_return;
        }
    }
    logging::windowing().debug("Membership layout requested: active=%ld, unresolved=%{bool}d",
                               static_cast<long>(windows.size()), state_.membershipLayoutUnresolved.get());

    // The attempt is a fingerprint of everything that could make another pass end differently.
    // Focus goes in only for the focus preset, so a focus change under other presets does not
    // count as a new situation.
    MembershipLayoutAttempt attempt;
    attempt.configuration = configuration;
    attempt.topologyRevision = projectStore_.topologyGeneration().get();
    attempt.bindings = bindings;
    for (const auto& window : windows) attempt.eligibility.emplace(window.id, eligibilityOf(window));
    if (configuration && configuration->preset == LayoutPreset::focus) attempt.focusedWindowID = focused;
    // An equal attempt is either still running or ended with issues, and repeating it unchanged
    // would only repeat those. A clean result with a planned membership clears the stored attempt
    // in adoptMembershipLayoutResult.
    if (state_.lastMembershipLayoutAttempt.get() == attempt) co_return;

    // A new attempt replaces the pending retry, which was scheduled for an older situation.
    if (state_.membershipRetryTask) {
        state_.membershipRetryTask->cancel();
        state_.membershipRetryTask.reset();
    }
    // Stored before the first suspension, so that an equal request arriving while this one waits
    // returns at once.
    state_.lastMembershipLayoutAttempt.set(attempt);
    const std::uint64_t topologyGeneration = projectStore_.topologyGeneration().get();

    // At most three passes run. The waits between them are 100 ms (100 << 0) and 200 ms (100 <<
    // 1); after the third pass the loop breaks and leaves the rest to the delayed retry.
    for (int repetition = 0;; ++repetition) {
        // Checked before each pass, because both the layout and the sleep suspend, and the
        // project, topology or configuration may have changed meanwhile.
        const auto* now = layoutConfiguration(projectStore_.activeProjectID().get());
        const std::optional<ProjectLayoutConfiguration> current = now ? std::optional(*now) : std::nullopt;
        if (CancellationToken::current().isCancelled() || !geometryWritesAdmitted() ||
            state_.automationIsPaused.get() || projectStore_.activeProjectID().get() != active ||
            projectStore_.topologyGeneration().get() != topologyGeneration || current != configuration)
            co_return;
        const std::optional<ProjectLayoutResult> result =
            co_await applyLayout(LayoutApplicationIntent::passive, {}, {}, std::nullopt);
        if (!result) {
            logging::windowing().debug("Membership layout deferred before a plan completed");
            // No plan was completed, so the attempt is forgotten and an equal request may try
            // again. The comparison protects a newer attempt that was stored during the
            // suspension.
            if (state_.lastMembershipLayoutAttempt.get() == attempt)
                state_.lastMembershipLayoutAttempt.set(std::nullopt);
            co_return;
        }
        const std::size_t issues = result->issueCount();
        const long applied = static_cast<long>(
            std::count_if(result->windows.begin(), result->windows.end(),
                          [](const auto& w) { return w.outcome.kind == OutcomeKind::applied; }));
        logging::windowing().notice(
            "Membership layout completed: success=%{bool}d, applied=%ld, failures=%ld", issues == 0, applied,
            static_cast<long>(issues));
        // After a failure that is not transient the attempt stays stored, which keeps equal
        // requests from running into the same failure again.
        if (issues == 0 || !isTransient(*result)) co_return;
        if (repetition >= 2) break;
        if (!co_await environment_.timers.sleep(std::chrono::milliseconds(100 << repetition))) co_return;
    }
    if (!allowsRetry) co_return;
    // The task gets a weak pointer, so a pending retry does not keep the controller alive.
    state_.membershipRetryTask = spawn(
        environment_.mainExecutor, runMembershipRetry(weak_from_this(), state_.runtimeGeneration.get(),
                                                      active, topologyGeneration, configuration, attempt));
}

Task<void> WorkspaceController::runMembershipRetry(std::weak_ptr<WorkspaceController> weak,
                                                   int runtimeGeneration, ProjectID project,
                                                   std::uint64_t topologyGeneration,
                                                   std::optional<ProjectLayoutConfiguration> configuration,
                                                   MembershipLayoutAttempt attempt) {
    TimerScheduling* timers = nullptr;
    if (auto self = weak.lock()) timers = &self->environment_.timers;
    if (timers == nullptr || !co_await timers->sleep(std::chrono::seconds(1))) co_return;
    // Locked again only after the sleep. From here the strong reference, captured by the body too,
    // keeps the controller alive while the operation waits for the gate.
    auto self = weak.lock();
    if (!self) co_return;
    auto body = [self, runtimeGeneration, project, topologyGeneration, configuration,
                 attempt]() -> Task<void> {
        auto& state = self->state_;
        const auto* now = self->layoutConfiguration(self->projectStore_.activeProjectID().get());
        const std::optional<ProjectLayoutConfiguration> current = now ? std::optional(*now) : std::nullopt;
        // The retry is valid only for the exact situation it was scheduled for. A clean layout, a
        // newer attempt or a new runtime generation in the meantime makes it pointless.
        if (CancellationToken::current().isCancelled() ||
            state.runtimeGeneration.get() != runtimeGeneration ||
            self->projectStore_.topologyGeneration().get() != topologyGeneration ||
            self->projectStore_.activeProjectID().get() != project || !self->geometryWritesAdmitted() ||
            state.automationIsPaused.get() || !state.membershipLayoutUnresolved.get() ||
            current != configuration || state.lastMembershipLayoutAttempt.get() != attempt)
            co_return;
        // Both resets must precede the call. A handle left in place would make
        // requestMembershipLayout cancel the task it is running in, and an attempt left in place
        // would make it return as a duplicate.
        state.membershipRetryTask.reset();
        state.lastMembershipLayoutAttempt.set(std::nullopt);
        co_await self->requestMembershipLayout(false);
    };
    co_await self->performAdmittedOperation(std::move(body));
}

}  // namespace quorvane
