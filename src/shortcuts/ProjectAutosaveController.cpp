/*
 * Keeps unsaved project edits as drafts and saves them one at a time. An edit stores a draft and
 * queues its id if the draft is valid; a single worker takes ids from the front, checks the draft
 * again and awaits the save. Because drafts can change during that wait, the result counts only if
 * the draft still equals what was sent. Shortcuts are checked against the saved projects, and a
 * refused one falls back to the earlier shortcut while the other edits go on.
 */
#include "shortcuts/ProjectAutosaveController.h"

#include <algorithm>
#include <cctype>

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

// Returns a copy, so the result does not depend on how long the list lives.
std::optional<VirtualProject> firstWithID(const std::vector<VirtualProject>& projects, const ProjectID& id) {
    auto found = std::ranges::find(projects, id, &VirtualProject::id);
    if (found == projects.end()) return std::nullopt;
    return *found;
}

VirtualProject withTrimmedName(VirtualProject project) {
    project.name = std::string(trimmingWhitespaceAndNewlines(project.name));
    return project;
}

// Quit, close and settings are Control + Q, W and comma in the applications of this desktop.
bool isReservedModifierSet(const ShortcutChord& chord) {
    // An exact match: Control+Shift+Q is not in the reserved set.
    return chord.modifiers == ShortcutModifiers::control();
}

// The quit, close and settings chords every application uses.
bool isReservedChord(const ShortcutChord& chord) {
    if (!isReservedModifierSet(chord)) return false;
    std::string key = chord.keyEquivalent;
    // The unsigned char parameter keeps bytes above 127 within the range tolower accepts.
    std::ranges::transform(key, key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key == "q" || key == "w" || key == ",";
}

// Drops the function bit for function keys, so that Control+F5 compares equal whether or not the
// bit was recorded.
ShortcutModifiers normalisedModifiers(const ShortcutChord& chord) {
    return chord.isFunctionKey() ? chord.modifiers.subtracting(ShortcutModifiers::function())
                                 : chord.modifiers;
}

}  // namespace

std::shared_ptr<ProjectAutosaveController> ProjectAutosaveController::create(MainExecutor& mainExecutor,
                                                                             ProjectsReading projects,
                                                                             Saving save) {
    // The object must be owned by a shared_ptr, since startWorker calls shared_from_this.
    return std::shared_ptr<ProjectAutosaveController>(
        new ProjectAutosaveController(mainExecutor, std::move(projects), std::move(save)));
}

ProjectAutosaveController::ProjectAutosaveController(MainExecutor& mainExecutor, ProjectsReading projects,
                                                     Saving save)
    : mainExecutor_(mainExecutor), projects_(std::move(projects)), save_(std::move(save)) {
    connections_.push_back(drafts_.subscribe([this](const auto&) { changed_.emit(); }));
    connections_.push_back(errors_.subscribe([this](const auto&) { changed_.emit(); }));
    connections_.push_back(shortcutRefusals_.subscribe([this](const auto&) { changed_.emit(); }));
    connections_.push_back(isSaving_.subscribe([this](const auto&) { changed_.emit(); }));
}

std::optional<VirtualProject> ProjectAutosaveController::project(const ProjectID& id) const {
    // A draft hides the saved project, so callers see the unsaved text.
    if (auto draft = drafts_.get().find(id); draft != drafts_.get().end()) return draft->second;
    return firstWithID(projects_(), id);
}

// None means either a valid draft or no draft at all. The checks run in order and the first
// failure is the one reported.
std::optional<std::string> ProjectAutosaveController::validate(const ProjectID& id) const {
    auto found = drafts_.get().find(id);
    if (found == drafts_.get().end()) return std::nullopt;
    // Only this copy is trimmed; the draft keeps its spaces. A name of spaces alone counts as
    // empty, and the limit of 80 applies after trimming.
    const VirtualProject draft = withTrimmedName(found->second);
    if (draft.name.empty()) return autosave_text::emptyName;
    if (characterCount(draft.name) > 80) return autosave_text::nameTooLong;

    if (auto refusal = shortcutRefusal(id)) return refusal;
    if (draft.validate()) return autosave_text::invalidDefinition;
    return std::nullopt;
}

std::optional<std::string> ProjectAutosaveController::shortcutRefusal(const ProjectID& id) const {
    auto found = drafts_.get().find(id);
    if (found == drafts_.get().end()) return std::nullopt;
    if (auto refused = refusedShortcut(found->second)) return refused->refusal;
    return std::nullopt;
}

std::optional<ProjectAutosaveController::RefusedShortcut> ProjectAutosaveController::refusedShortcut(
    const VirtualProject& project) const {
    if (!project.shortcut) return std::nullopt;
    const ShortcutChord& chord = *project.shortcut;
    const auto saved = projects_();
    if (isReservedChord(chord)) {
        // A reserved chord is still accepted when the saved project already has it, so such a
        // project can be renamed without losing its shortcut. It must still pass the duplicate
        // check below.
        const auto savedSelf = firstWithID(saved, project.id);
        const bool keptFromBefore = savedSelf && savedSelf->shortcut &&
                                    savedSelf->shortcut->keyCode == chord.keyCode &&
                                    isReservedModifierSet(*savedSelf->shortcut) &&
                                    savedSelf->shortcut->keyEquivalent == chord.keyEquivalent;
        if (!keptFromBefore) return RefusedShortcut{autosave_text::reservedShortcut, std::nullopt};
    }
    // Compares with saved projects only, so two drafts may hold the same chord for a while; drain
    // checks again before each save. The key equivalent plays no part here.
    for (const auto& other : saved) {
        if (other.id == project.id || !other.shortcut) continue;
        if (other.shortcut->keyCode == chord.keyCode &&
            normalisedModifiers(*other.shortcut) == normalisedModifiers(chord)) {
            return RefusedShortcut{autosave_text::duplicateShortcut, other};
        }
    }
    return std::nullopt;
}

void ProjectAutosaveController::edit(const VirtualProject& edited) {
    const auto current = project(edited.id);
    if (current == edited) return;
    VirtualProject value = edited;
    const auto currentShortcut = current ? current->shortcut : std::nullopt;
    // An unchanged shortcut is not checked and leaves an earlier refusal text standing. Removing
    // the shortcut clears that text, since a project without one is never refused.
    if (value.shortcut != currentShortcut) {
        // A new shortcut that cannot be the project's leaves the current one in place, and says why.
        const auto refused = refusedShortcut(value);
        setShortcutRefusal(value.id, refused ? std::optional(autosave_text::refusedShortcut(
                                                   refused->refusal, *value.shortcut, refused->holder))
                                             : std::nullopt);
        if (refused) {
            // Only the shortcut is put back: a rename made in the same edit is still stored. If
            // nothing else changed, no draft is written.
            value.shortcut = currentShortcut;
            if (current == value) return;
        }
    }
    // Stored even when invalid, so the typed text is kept; enqueue decides whether it can be
    // saved.
    drafts_.modify([&](auto& drafts) { drafts.insert_or_assign(value.id, value); });
    enqueue(value.id);
}

void ProjectAutosaveController::dismissShortcutRefusal(const ProjectID& id) {
    setShortcutRefusal(id, std::nullopt);
}

// Puts the saved shortcut, or none for an unsaved project, back into the draft. A draft that then
// equals the saved project is dropped, as nothing is left to save; otherwise it is queued again.
void ProjectAutosaveController::keepSavedShortcut(const ProjectID& id, std::string refusal) {
    setShortcutRefusal(id, std::move(refusal));
    const auto saved = firstWithID(projects_(), id);
    drafts_.modify([&](auto& drafts) {
        auto found = drafts.find(id);
        if (found == drafts.end()) return;
        found->second.shortcut = saved ? saved->shortcut : std::nullopt;
        if (saved && found->second == *saved) drafts.erase(found);
    });
    if (drafts_.get().contains(id)) enqueue(id);
}

// Touches the map only when the entry would change, so repeating the same text notifies no
// subscriber.
void ProjectAutosaveController::setShortcutRefusal(const ProjectID& id, std::optional<std::string> text) {
    const auto& refusals = shortcutRefusals_.get();
    auto found = refusals.find(id);
    if (!text) {
        if (found != refusals.end()) shortcutRefusals_.modify([&](auto& all) { all.erase(id); });
    } else if (found == refusals.end() || found->second != *text) {
        shortcutRefusals_.modify([&](auto& all) { all.insert_or_assign(id, std::move(*text)); });
    }
}

void ProjectAutosaveController::retry(const ProjectID& id) {
    if (drafts_.get().contains(id)) enqueue(id);
}

// A save already under way is not cancelled; when it returns, drain finds no draft and ignores the
// result.
void ProjectAutosaveController::discard(const ProjectID& id) {
    if (drafts_.get().contains(id)) drafts_.modify([&](auto& drafts) { drafts.erase(id); });
    setError(id, std::nullopt);
    setShortcutRefusal(id, std::nullopt);
    std::erase(queued_, id);
}

void ProjectAutosaveController::setError(const ProjectID& id, std::optional<std::string> text) {
    const auto& errors = errors_.get();
    auto found = errors.find(id);
    if (!text) {
        if (found != errors.end()) errors_.modify([&](auto& all) { all.erase(id); });
    } else if (found == errors.end() || found->second != *text) {
        errors_.modify([&](auto& all) { all.insert_or_assign(id, std::move(*text)); });
    }
}

void ProjectAutosaveController::enqueue(const ProjectID& id) {
    setError(id, std::nullopt);
    // Removing the id first keeps it in the queue at most once and moves it to the back; a draft
    // that became invalid leaves the queue.
    std::erase(queued_, id);
    if (!validate(id)) queued_.push_back(id);
    startWorker();
}

void ProjectAutosaveController::startWorker() {
    // At most one worker runs, so saves never overlap. It drains later additions too.
    if (worker_ || queued_.empty()) return;
    isSaving_.set(true);
    worker_ = spawn(mainExecutor_, drain(shared_from_this()));
}

// The shared pointer parameter keeps the controller alive across each awaited save.
Task<void> ProjectAutosaveController::drain(std::shared_ptr<ProjectAutosaveController> self) {
    while (!self->queued_.empty()) {
        const ProjectID id = self->queued_.front();
        // Taken off before the save, so an edit made during the wait can queue the same id again.
        self->queued_.pop_front();
        auto found = self->drafts_.get().find(id);
        if (found == self->drafts_.get().end()) continue;
        // Another project saved the same chord meanwhile: this one keeps its saved shortcut.
        if (const auto refused = self->refusedShortcut(found->second)) {
            self->keepSavedShortcut(id, autosave_text::refusedShortcut(
                                            refused->refusal, *found->second.shortcut, refused->holder));
            continue;
        }
        if (self->validate(id)) continue;
        // Kept untrimmed for comparison with the draft after the wait.
        const VirtualProject sent = found->second;
        VirtualProject value = withTrimmedName(sent);
        std::optional<ProjectSaveFailure> failure = co_await self->save_(value);

        // Looked up again, because edits during the wait may have changed the map. A draft that
        // differs from the sent one was handled by its own edit, so this result is dropped.
        auto current = self->drafts_.get().find(id);
        if (current == self->drafts_.get().end() || current->second != sent) continue;
        const auto saved = firstWithID(self->projects_(), id);
        // The saved shortcut must differ from the sent one. Otherwise putting it back would change
        // nothing, and the same draft would be queued and fail over and over.
        if (failure && failure->unregisteredShortcut && sent.shortcut &&
            (!saved || saved->shortcut != sent.shortcut)) {
            // The new shortcut could not be registered: the project keeps its saved one; the rest is
            // saved again without it.
            self->keepSavedShortcut(
                id, autosave_text::unregisteredShortcut(*sent.shortcut, *failure->unregisteredShortcut));
        } else if (failure) {
            self->setError(id, autosave_text::saveFailedPrefix + failure->description);
        } else {
            // The draft goes only if trimming changed nothing. With "Work " the project is saved
            // as "Work", but the draft stays as typed.
            if (sent == value) self->drafts_.modify([&](auto& drafts) { drafts.erase(id); });
            self->setError(id, std::nullopt);
        }
    }
    // Cleared before isSaving_ changes, so a subscriber that edits in response can start a new
    // worker; in the other order startWorker would return early and leave the id waiting.
    self->worker_.reset();
    self->isSaving_.set(false);
}

std::string autosave_text::refusedShortcut(const std::string& refusal, const ShortcutChord& chord,
                                           const std::optional<VirtualProject>& holder) {
    // A reserved chord has no holder, so its refusal stands alone.
    if (!holder) return refusal;
    return refusal + " " + chord.displayString() + " switches to “" + holder->name + "”.";
}

std::string autosave_text::unregisteredShortcut(const ShortcutChord& chord,
                                                const GlobalShortcutRegistrationFailure& failure) {
    // The X server does not say which client holds a key: any other application, or the window
    // manager's own key bindings.
    if (failure.kind == GlobalShortcutRegistrationFailure::Kind::conflict)
        return chord.displayString() +
               " is taken by another application or the window manager. Choose another shortcut and try "
               "again.";
    // A system failure with code 10 reads "The X server refused the key grab (error 10). Choose
    // another shortcut and try again."
    return failure.message() + " Choose another shortcut and try again.";
}

}  // namespace quorvane
