/*
 * Keeps system-wide shortcuts registered for the projects and turns a press into a project switch.
 * The sorted project list is the input, a map from project to token holds what is live, and
 * diagnostics explain what is not. Registering and unregistering work on the whole set, and both
 * raise a generation number that press handlers carry, so a press from an older set does nothing.
 * Changing the list validates it, swaps the set and goes back if a new chord fails. Recording a
 * chord takes the set down for a while and remembers whether to bring it back.
 */
#include "shortcuts/GlobalShortcutController.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "async/CancellationToken.h"
#include "model/UnicodeText.h"
#include "platform/LogCategories.h"
#include "shortcuts/GlobalShortcutRegistrar.h"

namespace quorvane {
namespace {

using Identities = std::map<ProjectID, ShortcutChord::RegistrationIdentity>;

// One shared bit is enough: shift with option passes, while shift alone or function alone does
// not.
bool hasRequiredModifier(const ShortcutChord& chord) {
    const ShortcutModifiers required =
        ShortcutModifiers::command() | ShortcutModifiers::option() | ShortcutModifiers::control();
    return (chord.modifiers.rawValue & required.rawValue) != 0;
}

// The function modifier is accepted only on function keys.
bool holdsFnOnOrdinaryKey(const ShortcutChord& chord) {
    return chord.modifiers.contains(ShortcutModifiers::function()) && !chord.isFunctionKey();
}

// Projects without a shortcut get no entry, so adding or renaming one leaves the map equal and
// updateProjects need not register anything again.
Identities identities(const std::vector<VirtualProject>& projects) {
    Identities result;
    for (const VirtualProject& project : projects)
        if (project.shortcut) result[project.id] = project.shortcut->registrationIdentity();
    return result;
}

}  // namespace

// The loss handler is installed after construction because it needs a weak pointer to the finished
// object. A strong one would form a cycle, as the controller itself holds the registrar.
std::shared_ptr<GlobalShortcutController> GlobalShortcutController::create(
    std::vector<VirtualProject> projects, std::shared_ptr<GlobalShortcutProjectSwitching> workspace,
    std::shared_ptr<GlobalShortcutRegistering> registrar, UuidGenerating& uuids) {
    auto controller = std::shared_ptr<GlobalShortcutController>(
        new GlobalShortcutController(std::move(projects), std::move(workspace), std::move(registrar), uuids));
    controller->registrar_->setLossHandler(
        [weak = std::weak_ptr(controller)](const GlobalShortcutRegistrationToken& token,
                                           GlobalShortcutRegistrationFailure failure) {
            if (const auto strong = weak.lock()) strong->registrationLost(token, failure);
        });
    return controller;
}

// Finds the project by its token; a token that is no longer live is ignored. The controller stays
// started, so the lost shortcut is not tried again until the whole set is next registered.
void GlobalShortcutController::registrationLost(const GlobalShortcutRegistrationToken& token,
                                                GlobalShortcutRegistrationFailure failure) {
    const auto& live = registrations_.get();
    const auto found = std::ranges::find_if(live, [&](const auto& entry) { return entry.second == token; });
    if (found == live.end()) return;
    // Copied before the erase, which invalidates the iterator.
    const ProjectID projectID = found->first;
    registrations_.modify([&](Registrations& all) { all.erase(projectID); });
    const auto& projects = projects_.get();
    const auto project =
        std::ranges::find_if(projects, [&](const VirtualProject& each) { return each.id == projectID; });
    if (project == projects.end() || !project->shortcut) return;
    // Shown and logged like a shortcut that could not be registered in the first place.
    diagnostics_.modify([&](std::vector<GlobalShortcutDiagnostic>& all) {
        all.push_back({uuids_.makeRandom(), project->id, project->name, *project->shortcut, failure});
    });
    logging::shortcuts().error("Could not register %{public}s for %{private}s: %{public}s",
                               project->shortcut->displayString(), project->name, failure.message());
}

GlobalShortcutController::GlobalShortcutController(std::vector<VirtualProject> projects,
                                                   std::shared_ptr<GlobalShortcutProjectSwitching> workspace,
                                                   std::shared_ptr<GlobalShortcutRegistering> registrar,
                                                   UuidGenerating& uuids)
    : workspace_(std::move(workspace)), registrar_(std::move(registrar)), uuids_(uuids) {
    // The order matters later: of two projects with the same chord, the one sorted first gets it.
    sortProjectsBySortOrder(projects);
    projects_.set(std::move(projects));
    forward(projects_);
    forward(registrations_);
    forward(registrationGeneration_);
    forward(isStarted_);
    forward(diagnostics_);
    forward(isSuspendedForRecording_);
    forward(startsAfterRecording_);
}

// Checks only the proposed list; the current one is merely sorted so that both come back in the
// same order. Uniqueness is tested first, so a list with both faults reports the clash.
Expected<ValidatedProjectLists, ChordValidationError> GlobalShortcutController::validateChord(
    std::vector<VirtualProject> current, std::vector<VirtualProject> proposed) {
    if (auto error = validateUniqueProjectShortcuts(proposed))
        return Unexpected<ChordValidationError>{*error};
    for (const VirtualProject& project : proposed) {
        if (!project.shortcut) continue;
        const ShortcutChord& chord = *project.shortcut;
        const std::size_t length = characterCount(chord.keyEquivalent);
        // Accepts key codes up to 127, at least one modifier and a key text of 1 to 8 characters.
        // Shift alone passes here and turns into a missing-modifier diagnostic only when
        // registering.
        if (chord.keyCode > 127 || chord.modifiers.isEmpty() || length == 0 || length > 8)
            return Unexpected<ChordValidationError>{GlobalShortcutRegistrationFailure::invalidChord()};
    }
    sortProjectsBySortOrder(current);
    sortProjectsBySortOrder(proposed);
    return ValidatedProjectLists{std::move(current), std::move(proposed)};
}

void GlobalShortcutController::registerAll() {
    if (isStarted_.get()) return;
    // While a chord is being recorded, the wish to start is only noted; resumeAfterRecording
    // carries it out.
    if (isSuspendedForRecording_.get()) {
        startsAfterRecording_.set(true);
        return;
    }
    // Set before any attempt, so the controller counts as started even if every registration
    // fails.
    isStarted_.set(true);
    registrationGeneration_.set(registrationGeneration_.get() + 1);
    // Captured by the handlers below. If it is 5 here, unregistering makes it 6 and a late press
    // carrying 5 is dropped.
    const std::uint64_t generation = registrationGeneration_.get();
    diagnostics_.set({});

    // Holds chords that passed the modifier checks. One stays taken even if the registrar refuses
    // it, so a later project with the same chord is reported as a duplicate and not tried.
    std::unordered_set<ShortcutChord::RegistrationIdentity> taken;
    std::vector<GlobalShortcutDiagnostic> diagnostics;
    // A copy, so the loop does not depend on the observable while the registrar and observers are
    // being called.
    const std::vector<VirtualProject> projects = projects_.get();
    for (const VirtualProject& project : projects) {
        if (!project.shortcut) continue;
        const ShortcutChord& chord = *project.shortcut;
        std::optional<GlobalShortcutRegistrationFailure> failure;
        // The first reason that applies is the one reported, and the registrar is asked only when
        // none does.
        if (!hasRequiredModifier(chord)) {
            failure = GlobalShortcutRegistrationFailure::missingModifier();
        } else if (holdsFnOnOrdinaryKey(chord)) {
            failure = GlobalShortcutRegistrationFailure::heldFn();
        } else if (!taken.insert(chord.registrationIdentity()).second) {
            failure = GlobalShortcutRegistrationFailure::duplicateChord();  // the earlier project keeps it
        } else {
            // The handler holds the controller weakly and its own copy of the project, so it stays
            // valid after the list is replaced or the controller is gone.
            auto result = registrar_->registerShortcut(chord, [weak = weak_from_this(), generation, project] {
                return performShortcut(weak, generation, project);
            });
            if (result) {
                registrations_.modify([&](Registrations& live) { live[project.id] = *result; });
                logging::shortcuts().notice("Registered %{public}s for %{private}s", chord.displayString(),
                                            project.name);
            } else {
                failure = result.error();
            }
        }
        if (failure) {
            diagnostics.push_back({uuids_.makeRandom(), project.id, project.name, chord, *failure});
            logging::shortcuts().error("Could not register %{public}s for %{private}s: %{public}s",
                                       chord.displayString(), project.name, failure->message());
        }
    }
    // Published in one change, so observers see the finished list instead of each entry.
    diagnostics_.set(std::move(diagnostics));
}

void GlobalShortcutController::unregisterAll() {
    // Must come before the early return: during a recording nothing is registered, yet this call
    // still has to cancel the planned restart.
    if (isSuspendedForRecording_.get()) startsAfterRecording_.set(false);
    if (!isStarted_.get() && registrations_.get().empty()) return;
    // Handlers of the removed registrations, and presses on their way, no longer match.
    registrationGeneration_.set(registrationGeneration_.get() + 1);
    for (const auto& [project, token] : registrations_.get()) registrar_->unregister(token);
    registrations_.set({});
    diagnostics_.set({});
    isStarted_.set(false);
    logging::shortcuts().notice("Unregistered all global project shortcuts");
}

std::optional<GlobalShortcutRegistrationFailure> GlobalShortcutController::updateProjects(
    std::vector<VirtualProject> projects) {
    auto validated = validateChord(projects_.get(), std::move(projects));
    if (!validated) {
        if (const auto* failure = std::get_if<GlobalShortcutRegistrationFailure>(&validated.error()))
            return *failure;
        // The other kind of validation error is a clash between two projects, which callers see as
        // a duplicate chord.
        return GlobalShortcutRegistrationFailure::duplicateChord();
    }
    auto& [previous, proposed] = validated.value();
    const Identities before = identities(previous);
    const Identities after = identities(proposed);
    // If no chord changed, or nothing is registered, replacing the list is enough. A rename needs
    // no new registration because a press uses only the project's id.
    if (before == after || !isStarted_.get()) {
        projects_.set(std::move(proposed));
        return std::nullopt;
    }

    // Taking the set down first is required, since registerAll returns at once while the
    // controller is started.
    unregisterAll();
    projects_.set(proposed);
    registerAll();
    // Only a failure of a chord this update brings in undoes it: a project whose chord is unchanged and
    // already failed (held by another application, say) stays a diagnostic, as after registerAll.
    for (const GlobalShortcutDiagnostic& diagnostic : diagnostics_.get()) {
        const ShortcutChord& chord = diagnostic.shortcut;
        // A chord without a required modifier, or with the function modifier on an ordinary key,
        // is kept with its diagnostic and does not undo the update.
        if (!hasRequiredModifier(chord) || holdsFnOnOrdinaryKey(chord)) continue;
        // If A keeps a chord that already failed, it is skipped. If B changes to a chord that the
        // registrar refuses, the previous list is put back and B's failure returned.
        const auto earlier = before.find(diagnostic.projectID);
        if (earlier != before.end() && earlier->second == chord.registrationIdentity()) continue;
        // Copied first, because unregistering clears the diagnostics this loop is reading. The
        // loop must not go on after that, hence the return below.
        const GlobalShortcutRegistrationFailure failure = diagnostic.failure;
        unregisterAll();
        projects_.set(std::move(previous));
        registerAll();
        return failure;
    }
    return std::nullopt;
}

void GlobalShortcutController::suspendForRecording() {
    if (isSuspendedForRecording_.get()) return;
    // Read before unregistering, which resets it. The suspended flag is set only afterwards, and
    // the restart wish last, because unregisterAll clears that wish while suspended.
    const bool wasStarted = isStarted_.get();
    unregisterAll();
    isSuspendedForRecording_.set(true);
    startsAfterRecording_.set(wasStarted);
}

void GlobalShortcutController::resumeAfterRecording() {
    if (!isSuspendedForRecording_.get()) return;
    // Cleared first; otherwise registerAll would only note the wish again and return.
    isSuspendedForRecording_.set(false);
    if (startsAfterRecording_.get()) registerAll();
    startsAfterRecording_.set(false);
}

// Gives the switch task for a key press that matches a live shortcut, or nothing so that the
// caller can treat the key as ordinary input.
std::optional<Task<void>> GlobalShortcutController::pressInOwnWindow(std::uint32_t keyCode,
                                                                     std::uint8_t modifiers) {
    if (!isStarted_.get()) return std::nullopt;
    for (const VirtualProject& project : projects_.get()) {
        // A chord that failed to register or was lost has no entry here, so it does not act in the
        // own window either.
        if (!project.shortcut || !registrations_.get().contains(project.id)) continue;
        if (project.shortcut->keyCode != keyCode || hotKeyModifiers(project.shortcut->modifiers) != modifiers)
            continue;
        // Uses the same path as a system-wide press, including its checks, with the generation
        // current at this moment.
        return performShortcut(weak_from_this(), registrationGeneration_.get(), project);
    }
    return std::nullopt;
}

// Parameters are taken by value because the coroutine can outlive its caller.
Task<void> GlobalShortcutController::performShortcut(std::weak_ptr<GlobalShortcutController> controller,
                                                     std::uint64_t generation, VirtualProject project) {
    // Only the workspace is kept across the suspension. The strong reference to the controller
    // ends with the inner block, so a long switch does not keep the controller alive.
    std::shared_ptr<GlobalShortcutProjectSwitching> workspace;
    {
        const auto self = controller.lock();
        // A press is dropped when the controller is gone or stopped, when the set was registered
        // anew since, or when the running task was cancelled.
        if (!self || !self->isStarted_.get() || self->registrationGeneration_.get() != generation ||
            CancellationToken::current().isCancelled())
            co_return;
        workspace = self->workspace_;
    }
    // Each press brings a new lease of its own.
    co_await workspace->switchProject(project.id, std::nullopt, std::make_shared<GeometryWriteLease>());
}

}  // namespace quorvane
