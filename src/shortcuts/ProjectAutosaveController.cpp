#include "shortcuts/ProjectAutosaveController.h"

#include <algorithm>
#include <cctype>

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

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
    return chord.modifiers == ShortcutModifiers::control();
}

// The quit, close and settings chords every application uses.
bool isReservedChord(const ShortcutChord& chord) {
    if (!isReservedModifierSet(chord)) return false;
    std::string key = chord.keyEquivalent;
    std::ranges::transform(key, key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key == "q" || key == "w" || key == ",";
}

ShortcutModifiers normalisedModifiers(const ShortcutChord& chord) {
    return chord.isFunctionKey() ? chord.modifiers.subtracting(ShortcutModifiers::function())
                                 : chord.modifiers;
}

}  // namespace

std::shared_ptr<ProjectAutosaveController> ProjectAutosaveController::create(MainExecutor& mainExecutor,
                                                                             ProjectsReading projects,
                                                                             Saving save) {
    return std::shared_ptr<ProjectAutosaveController>(
        new ProjectAutosaveController(mainExecutor, std::move(projects), std::move(save)));
}

ProjectAutosaveController::ProjectAutosaveController(MainExecutor& mainExecutor, ProjectsReading projects,
                                                     Saving save)
    : mainExecutor_(mainExecutor), projects_(std::move(projects)), save_(std::move(save)) {
    connections_.push_back(drafts_.subscribe([this](const auto&) { changed_.emit(); }));
    connections_.push_back(errors_.subscribe([this](const auto&) { changed_.emit(); }));
    connections_.push_back(isSaving_.subscribe([this](const auto&) { changed_.emit(); }));
}

std::optional<VirtualProject> ProjectAutosaveController::project(const ProjectID& id) const {
    if (auto draft = drafts_.get().find(id); draft != drafts_.get().end()) return draft->second;
    return firstWithID(projects_(), id);
}

std::optional<std::string> ProjectAutosaveController::validate(const ProjectID& id) const {
    auto found = drafts_.get().find(id);
    if (found == drafts_.get().end()) return std::nullopt;
    const VirtualProject draft = withTrimmedName(found->second);
    if (draft.name.empty()) return autosave_text::emptyName;
    if (characterCount(draft.name) > 80) return autosave_text::nameTooLong;

    if (auto refusal = shortcutRefusal(id)) return refusal;
    if (draft.validate()) return autosave_text::invalidDefinition;
    return std::nullopt;
}

std::optional<std::string> ProjectAutosaveController::shortcutRefusal(const ProjectID& id) const {
    auto found = drafts_.get().find(id);
    if (found == drafts_.get().end() || !found->second.shortcut) return std::nullopt;
    const ShortcutChord& chord = *found->second.shortcut;
    const auto saved = projects_();
    if (isReservedChord(chord)) {
        const auto savedSelf = firstWithID(saved, id);
        const bool keptFromBefore = savedSelf && savedSelf->shortcut &&
                                    savedSelf->shortcut->keyCode == chord.keyCode &&
                                    isReservedModifierSet(*savedSelf->shortcut) &&
                                    savedSelf->shortcut->keyEquivalent == chord.keyEquivalent;
        if (!keptFromBefore) return autosave_text::reservedShortcut;
    }
    for (const auto& other : saved) {
        if (other.id == id || !other.shortcut) continue;
        if (other.shortcut->keyCode == chord.keyCode &&
            normalisedModifiers(*other.shortcut) == normalisedModifiers(chord)) {
            return autosave_text::duplicateShortcut;
        }
    }
    return std::nullopt;
}

void ProjectAutosaveController::edit(const VirtualProject& edited) {
    if (project(edited.id) == edited) return;
    drafts_.modify([&](auto& drafts) { drafts.insert_or_assign(edited.id, edited); });
    enqueue(edited.id);
}

void ProjectAutosaveController::retry(const ProjectID& id) {
    if (drafts_.get().contains(id)) enqueue(id);
}

void ProjectAutosaveController::discard(const ProjectID& id) {
    if (drafts_.get().contains(id)) drafts_.modify([&](auto& drafts) { drafts.erase(id); });
    setError(id, std::nullopt);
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
    std::erase(queued_, id);
    if (!validate(id)) queued_.push_back(id);
    startWorker();
}

void ProjectAutosaveController::startWorker() {
    if (worker_ || queued_.empty()) return;
    isSaving_.set(true);
    worker_ = spawn(mainExecutor_, drain(shared_from_this()));
}

Task<void> ProjectAutosaveController::drain(std::shared_ptr<ProjectAutosaveController> self) {
    while (!self->queued_.empty()) {
        const ProjectID id = self->queued_.front();
        self->queued_.pop_front();
        auto found = self->drafts_.get().find(id);
        if (found == self->drafts_.get().end() || self->validate(id)) continue;
        const VirtualProject sent = found->second;
        VirtualProject value = withTrimmedName(sent);
        std::optional<std::string> failure = co_await self->save_(value);

        auto current = self->drafts_.get().find(id);
        if (current == self->drafts_.get().end() || current->second != sent) continue;
        if (failure) {
            self->setError(id, autosave_text::saveFailedPrefix + *failure);
        } else {
            if (sent == value) self->drafts_.modify([&](auto& drafts) { drafts.erase(id); });
            self->setError(id, std::nullopt);
        }
    }
    self->worker_.reset();
    self->isSaving_.set(false);
}

}  // namespace quorvane
