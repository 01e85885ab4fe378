/*
 * Holds the projects page's selection and admits edits only while the workspace or a running
 * autosave allows them and no page operation runs. Field edits go to the autosave. Adding, moving
 * and opening the deletion sheet go through `runProjectEdit`, which marks the page as working,
 * waits for the autosave's worker, runs the operation and turns its result into the message. The
 * deletion itself happens in the sheet, whose callback then picks the next selection. Changes in
 * the workspace and the autosave are passed on through `changed_`, so a view can follow one signal
 * and read the state again.
 */
#include "ui/models/ProjectSettingsModel.h"

#include <algorithm>
#include <cctype>

#include "async/TaskHandle.h"
#include "model/RawValueEnum.h"
#include "model/ShortcutKeyName.h"
#include "shortcuts/GlobalShortcutRegistrationFailure.h"
#include "workspace/WorkspaceOperationErrorText.h"

namespace quorvane {
namespace {

// The count is part of the type `projectSymbolPalette` returns, so adding a symbol means changing
// it in the header too.
constexpr std::array<ProjectSymbolChoice, 14> kSymbols{{
    {"book.fill", "Reading"},
    {"briefcase.fill", "Work"},
    {"desktopcomputer", "Computer"},
    {"folder.fill", "Folder"},
    {"gamecontroller.fill", "Games"},
    {"graduationcap.fill", "School"},
    {"hammer.fill", "Tools"},
    {"heart.fill", "Heart"},
    {"house.fill", "Home"},
    {"music.note", "Music"},
    {"paintpalette.fill", "Art"},
    {"person.fill", "Personal"},
    {"star.fill", "Star"},
    {"terminal.fill", "Terminal"},
}};

// The position holds only for the list passed in; `workspace_.projects()` returns a new copy each
// time, so callers keep one copy for the search and the use.
std::optional<std::size_t> positionOf(const std::vector<VirtualProject>& projects, const ProjectID& id) {
    auto found = std::ranges::find(projects, id, &VirtualProject::id);
    if (found == projects.end()) return std::nullopt;
    return static_cast<std::size_t>(found - projects.begin());
}

// The edit carries just the wanted order of ids and plans it against the list handed to it when it
// runs, not against a list captured earlier. The workspace is held by reference and has to outlive
// the task.
Task<ProjectEditingWorkspace::OperationResult> reorder(ProjectEditingWorkspace& workspace,
                                                       std::vector<ProjectID> order) {
    ProjectEditingWorkspace::ProjectListEdit edit = [order](const std::vector<VirtualProject>& projects) {
        return planProjectReorder(order, projects);
    };
    co_return co_await workspace.updateProjects(std::move(edit));
}

// Stands for an operation that did its work before returning; an empty result means success.
Task<ProjectEditingWorkspace::OperationResult> noFailure() {
    co_return std::nullopt;
}

}  // namespace

const std::array<ProjectSymbolChoice, 14>& projectSymbolPalette() {
    return kSymbols;
}

std::string projectSymbolLabel(const std::string& symbolName) {
    auto found = std::ranges::find_if(
        kSymbols, [&](const ProjectSymbolChoice& c) { return symbolName == c.symbolName; });
    return found != kSymbols.end() ? found->label : symbolName;
}

std::string projectColorLabel(ProjectColor color) {
    std::string label(rawValue(color));
    // The cast to unsigned char is needed because `toupper` is undefined for negative values other
    // than EOF. A raw value "blue" becomes "Blue".
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

std::shared_ptr<ProjectSettingsModel> ProjectSettingsModel::create(
    MainExecutor& mainExecutor, ProjectEditingWorkspace& workspace,
    std::shared_ptr<ProjectAutosaveController> autosave, KeyboardLayoutTranslating& keyboardLayout,
    UuidGenerating& uuids) {
    // The constructor is private, so `make_shared` cannot reach it.
    std::shared_ptr<ProjectSettingsModel> model(
        new ProjectSettingsModel(mainExecutor, workspace, std::move(autosave), keyboardLayout, uuids));
    // Subscribing waits until the shared pointer exists; inside the constructor `weak_from_this`
    // would still be empty and the callbacks would never find the page.
    model->connect();
    return model;
}

ProjectSettingsModel::ProjectSettingsModel(MainExecutor& mainExecutor, ProjectEditingWorkspace& workspace,
                                           std::shared_ptr<ProjectAutosaveController> autosave,
                                           KeyboardLayoutTranslating& keyboardLayout, UuidGenerating& uuids)
    : mainExecutor_(mainExecutor),
      workspace_(workspace),
      autosave_(std::move(autosave)),
      keyboardLayout_(keyboardLayout),
      uuids_(uuids) {}

ProjectSettingsModel::~ProjectSettingsModel() {
    // A page that goes away while its recorder records gives the hot keys back.
    if (recording_) workspace_.shortcutRecordingChanged(false);
}

void ProjectSettingsModel::connect() {
    std::weak_ptr<ProjectSettingsModel> weak = weak_from_this();
    connections_.push_back(workspace_.subscribeProjects([weak] {
        if (auto self = weak.lock()) {
            // The selection is repaired before the views are told. `projectsChanged` returns
            // without a signal when the selected project still exists, so the emit after it is
            // needed to show changed names or order.
            self->projectsChanged(self->workspace_.projects());
            self->changed_.emit();
        }
    }));
    connections_.push_back(workspace_.subscribeReadiness([weak] {
        if (auto self = weak.lock()) self->changed_.emit();
    }));
    connections_.push_back(autosave_->subscribe([weak] {
        if (auto self = weak.lock()) self->changed_.emit();
    }));
}

std::optional<VirtualProject> ProjectSettingsModel::savedProject(const ProjectID& id) const {
    return findProject(workspace_.projects(), id);
}

std::optional<VirtualProject> ProjectSettingsModel::editorProject() const {
    if (!selectedID_) return std::nullopt;
    return autosave_->project(*selectedID_);
}

// A running autosave counts as admitting edits, so typing can go on even if the workspace reports
// itself not ready during that save.
bool ProjectSettingsModel::admitsEdits() const {
    return workspace_.isReadyForEdits() || autosave_->isSaving();
}

// Differs from the negation of `admitsEdits` by `isWorking_`: while a page operation runs on a
// workspace that is not ready, edits are refused but the page is not drawn as disabled.
bool ProjectSettingsModel::isDisabled() const {
    return !workspace_.isReadyForEdits() && !autosave_->isSaving() && !isWorking_;
}

std::optional<std::string> ProjectSettingsModel::validationText() const {
    if (!editorProject()) return std::nullopt;
    // A project from `editorProject` implies a selection, which the dereference needs.
    auto refusal = autosave_->validate(*selectedID_);
    if (refusal && refusal == unsavedShortcutRefusal()) return std::nullopt;  // shown beside the field
    return refusal;
}

std::optional<std::string> ProjectSettingsModel::unsavedShortcutRefusal() const {
    if (!selectedID_) return std::nullopt;
    const auto& drafts = autosave_->drafts();
    const auto draft = drafts.find(*selectedID_);
    if (draft == drafts.end()) return std::nullopt;
    const auto saved = savedProject(*selectedID_);
    // A project missing from the store compares as having no shortcut. Clearing a saved shortcut
    // counts as a difference too, while setting the draft back to the saved chord ends the
    // refusal.
    if (draft->second.shortcut == (saved ? saved->shortcut : std::nullopt)) return std::nullopt;
    return autosave_->shortcutRefusal(*selectedID_);
}

// The first match wins, so a save error of the selected project hides a page message until the
// autosave drops the error.
ProjectSettingsStatus ProjectSettingsModel::status() const {
    if (selectedID_) {
        const auto& errors = autosave_->errors();
        // Retry is enabled under the same conditions that `retry` checks, so an enabled button is
        // not silently ignored.
        if (auto found = errors.find(*selectedID_); found != errors.end()) {
            return {ProjectSettingsStatus::Kind::saveError, found->second, true,
                    admitsEdits() && !isWorking_};
        }
    }
    if (message_) return {ProjectSettingsStatus::Kind::message, *message_, isError_, false};
    // The same test as `isDisabled`, so this note explains a disabled page unless an error or a
    // message takes the row.
    if (!workspace_.isReadyForEdits() && !isWorking_ && !autosave_->isSaving()) {
        return {ProjectSettingsStatus::Kind::notReady, notReadyText, false, false};
    }
    return {};
}

std::optional<std::string> ProjectSettingsModel::shortcutWarning() const {
    if (shortcutRejection_) return shortcutRejection_;
    // A refusal recorded by the autosave ranks above the checks of the chord itself. Starting a
    // new recording dismisses it through `recordingChanged`.
    if (selectedID_) {
        const auto& refusals = autosave_->shortcutRefusals();
        if (auto told = refusals.find(*selectedID_); told != refusals.end()) return told->second;
    }
    if (auto refusal = unsavedShortcutRefusal()) return refusal;
    const auto project = editorProject();
    if (!project || !project->shortcut) return std::nullopt;
    const ShortcutChord& chord = *project->shortcut;
    const ShortcutModifiers modifiers = chord.modifiers;
    const bool command = modifiers.contains(ShortcutModifiers::command());
    const bool control = modifiers.contains(ShortcutModifiers::control());
    const bool option = modifiers.contains(ShortcutModifiers::option());
    const bool function = modifiers.contains(ShortcutModifiers::function());
    // Shift or Fn alone does not count as a modifier here.
    if (!command && !option && !control)
        return GlobalShortcutRegistrationFailure::missingModifier().message();
    if (function && !chord.isFunctionKey()) return GlobalShortcutRegistrationFailure::heldFn().message();
    // Without Command and Control, Option must be held, since a chord with none of the three has
    // already returned.
    if (!command && !control) {
        // Keeps only Option and Shift for the layout lookup, dropping Fn. Option+Shift+Fn is
        // looked up as Option+Shift.
        const ShortcutModifiers typing{static_cast<std::uint8_t>(
            modifiers.rawValue & (ShortcutModifiers::optionBit | ShortcutModifiers::shiftBit))};
        const auto typed = keyboardLayout_.character(chord.keyCode, typing);
        if (typed && containsPrintableShortcutScalar(*typed)) {
            return chord.displayString() + " types a character on your keyboard; add Ctrl or Super.";
        }
    }
    // Only function keys get this far with Fn held, because Fn with another key returned above.
    // Control+Fn with a function key gets this text; Control+Fn with a letter gets the held-Fn
    // one.
    if (function)
        return "This shortcut was saved with Fn, which Quorvane now ignores. Re-record this shortcut.";
    return std::nullopt;
}

bool ProjectSettingsModel::canMoveSelectedProject(int offset) const {
    if (!selectedID_) return false;
    const auto projects = workspace_.projects();
    const auto i = positionOf(projects, *selectedID_);
    if (!i) return false;
    // Signed arithmetic keeps a move above the first row negative: position 0 with offset -1 gives
    // -1, which fails the range test instead of wrapping to a huge index. With three projects,
    // position 2 and offset 1 give 3, which fails as well.
    const auto j = static_cast<std::int64_t>(*i) + offset;
    return j >= 0 && j < static_cast<std::int64_t>(projects.size());
}

// A saved selection means the list is not empty, so "not 1" amounts to at least two projects.
// Readiness is left to `requestDeletion`.
bool ProjectSettingsModel::canRequestDeletion() const {
    return selectedID_ && savedProject(*selectedID_) && workspace_.projects().size() != 1;
}

std::string ProjectSettingsModel::deletionHelp() const {
    return workspace_.projects().size() == 1 ? "Quorvane needs at least one project."
                                             : "Delete the selected project";
}

void ProjectSettingsModel::select(std::optional<ProjectID> id) {
    // Choosing the current project again returns before the resets, so its message stays.
    if (id == selectedID_) return;
    // The selection is frozen while an operation runs or the sheet is open. `projectDeleted`
    // relies on this: it discards the draft of whatever is selected then.
    if (!admitsEdits() || isWorking_ || deletion_) return;
    selectedID_ = std::move(id);
    // The message and the recorder's refusal belong to the former selection and would mislead
    // beside the new one.
    message_.reset();
    shortcutRejection_.reset();
    changed_.emit();
}

void ProjectSettingsModel::editSelectedProject(const VirtualProject& project) {
    if (!admitsEdits() || isWorking_) return;
    // Typing clears the last page message. A save error lives in the autosave and is not touched
    // here.
    message_.reset();
    autosave_->edit(project);
    changed_.emit();
}

void ProjectSettingsModel::setShortcutRejection(std::optional<std::string> text) {
    if (shortcutRejection_ == text) return;
    shortcutRejection_ = std::move(text);
    changed_.emit();
}

void ProjectSettingsModel::recordingChanged(bool recording) {
    // Repeated reports are dropped, so the workspace gets alternating starts and stops, and
    // `recording_` tells the destructor whether a stop is still owed.
    if (recording_ == recording) return;
    recording_ = recording;
    if (recording && selectedID_) autosave_->dismissShortcutRefusal(*selectedID_);
    workspace_.shortcutRecordingChanged(recording);
}

void ProjectSettingsModel::retry() {
    if (!selectedID_ || !admitsEdits() || isWorking_) return;
    autosave_->retry(*selectedID_);
}

// Sets `isWorking_` before the task is spawned, so a second request is refused even if the first
// has not started. An empty success message leaves the status row without a message.
void ProjectSettingsModel::runProjectEdit(std::optional<std::string> successMessage, Operation operation) {
    if (!admitsEdits() || isWorking_) return;
    isWorking_ = true;
    message_.reset();
    changed_.emit();
    // The worker is read after `isWorking_` is set. From then on `editSelectedProject` refuses
    // edits, so the page adds no work behind the worker being waited for.
    spawn(mainExecutor_,
          runEdit(weak_from_this(), autosave_->worker(), std::move(successMessage), std::move(operation)));
}

// Static, with its inputs as parameters, so the coroutine frame owns what it needs and does not
// depend on a live page.
Task<void> ProjectSettingsModel::runEdit(std::weak_ptr<ProjectSettingsModel> weak,
                                         std::optional<TaskHandle<void>> worker,
                                         std::optional<std::string> successMessage, Operation operation) {
    if (worker) co_await worker->join();
    // The page may have closed during the wait; the operation is then not started.
    if (weak.expired()) co_return;
    // The operation stays in this frame while its task runs, so the lambda's captures live as long
    // as the task.
    auto failure = co_await operation();
    // Locked only after the wait, so a running operation does not keep a closed page alive.
    auto self = weak.lock();
    if (!self) co_return;  // the page went away meanwhile
    self->isError_ = failure.has_value();
    self->message_ =
        failure ? std::optional<std::string>(localizedDescription(*failure).value_or(fallbackFailure))
                : std::move(successMessage);
    // Cleared last, together with the new message, so one signal shows both the result and the
    // page accepting input again.
    self->isWorking_ = false;
    self->changed_.emit();
}

void ProjectSettingsModel::addProject() {
    VirtualProject project;
    std::string id = uuids_.makeRandom().uuidString();
    // Ids are stored in lower case whatever case the generator returns.
    std::ranges::transform(id, id.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    project.id = ProjectID{std::move(id)};
    project.name = "New Project";
    project.symbolName = "folder.fill";
    project.color = ProjectColor::blue;
    // With three projects numbered 0 to 2, the new one gets 3 and sorts last. The count is taken
    // now, while the plan later works on the list the store holds then.
    project.sortOrder = static_cast<std::int64_t>(workspace_.projects().size());
    std::weak_ptr<ProjectSettingsModel> weak = weak_from_this();
    // The lambda is mutable because it moves the project out, so it can run only once.
    runProjectEdit("Project added.", [weak, project = std::move(project)]() mutable {
        return addition(weak, std::move(project));
    });
}

// Selects only after the update succeeded, so a failed addition leaves the selection as it was. No
// signal is sent here: `runEdit` sends one after setting the message, so both appear together.
Task<ProjectEditingWorkspace::OperationResult> ProjectSettingsModel::addition(
    std::weak_ptr<ProjectSettingsModel> weak, VirtualProject project) {
    auto self = weak.lock();
    if (!self) co_return std::nullopt;
    ProjectEditingWorkspace::ProjectListEdit edit = [project](const std::vector<VirtualProject>& projects) {
        return planProjectAddition(project, projects);
    };
    auto update = self->workspace_.updateProjects(std::move(edit));
    self.reset();  // the page may go away while the update runs
    auto failure = co_await std::move(update);
    if (!failure) {
        if (auto page = weak.lock()) page->selectedID_ = project.id;
    }
    co_return failure;
}

void ProjectSettingsModel::moveSelectedProject(int offset) {
    if (!canMoveSelectedProject(offset)) return;
    // One copy of the list gives both the order and the position, so the indexes match. The two
    // projects trade places: in A, B, C, moving B by -1 gives B, A, C, and moving A by 2 gives C,
    // B, A.
    const auto projects = workspace_.projects();
    std::vector<ProjectID> order;
    for (const auto& project : projects) order.push_back(project.id);
    const auto i = *positionOf(projects, *selectedID_);
    const auto j = static_cast<std::size_t>(static_cast<std::int64_t>(i) + offset);
    std::swap(order[i], order[j]);
    // The operation needs the workspace but not the page, so it captures this pointer and not
    // `this`.
    ProjectEditingWorkspace* workspace = &workspace_;
    runProjectEdit(std::nullopt, [workspace, order = std::move(order)]() mutable {
        return reorder(*workspace, std::move(order));
    });
}

// Opening the sheet runs as a page operation although it saves nothing, so that a draft being
// saved reaches the store before the sheet copies the project.
void ProjectSettingsModel::requestDeletion() {
    if (!admitsEdits() || isWorking_ || !selectedID_) return;
    const auto saved = savedProject(*selectedID_);
    if (!saved || workspace_.projects().size() < 2) return;
    std::weak_ptr<ProjectSettingsModel> weak = weak_from_this();
    runProjectEdit(std::nullopt, [weak, saved = *saved]() -> Task<ProjectEditingWorkspace::OperationResult> {
        // Not a coroutine: the request is read once the autosave's worker ended.
        if (auto self = weak.lock()) {
            // If the project vanished from the store during the wait, the copy taken at the click
            // is used.
            self->openDeletion({findProject(self->workspace_.projects(), saved.id).value_or(saved)});
        }
        return noFailure();
    });
}

void ProjectSettingsModel::openDeletion(ProjectDeletionRequest request) {
    // Copied before the request is moved into the sheet. No signal is sent here; the one at the
    // end of `runEdit` announces the open sheet.
    deletion_ = request;
    std::weak_ptr<ProjectSettingsModel> weak = weak_from_this();
    deletionSheet_ = ProjectDeletionModel::create(mainExecutor_, workspace_, std::move(request), [weak] {
        if (auto self = weak.lock()) self->projectDeleted();
    });
    deletionSheet_->selectInitialDestination();
}

void ProjectSettingsModel::dismissDeletion() {
    // Both members are set and cleared together; a sheet that is still deleting keeps them.
    if (!deletion_ || (deletionSheet_ && !deletionSheet_->canDismiss())) return;
    deletion_.reset();
    deletionSheet_.reset();
    changed_.emit();
}

void ProjectSettingsModel::projectDeleted() {
    // The draft has to be discarded while `selectedID_` still names the deleted project; the
    // following lines overwrite it.
    if (selectedID_) autosave_->discard(*selectedID_);
    const auto projects = workspace_.projects();
    selectedID_ = projects.empty() ? std::nullopt : std::optional<ProjectID>(projects.front().id);
    isError_ = false;
    message_ = "Project deleted.";
    deletion_.reset();
    deletionSheet_.reset();
    changed_.emit();
}

// Unlike `select`, this does not ask for readiness, so a page opened while the workspace is busy
// still shows a project.
void ProjectSettingsModel::selectFirstProjectIfNeeded() {
    if (selectedID_) return;
    const auto projects = workspace_.projects();
    if (projects.empty()) return;
    selectedID_ = projects.front().id;
    changed_.emit();
}

void ProjectSettingsModel::projectsChanged(const std::vector<VirtualProject>& projects) {
    // Operations and the open sheet change the list themselves and settle the selection when they
    // finish, so it is left alone until then.
    if (isWorking_ || autosave_->isSaving() || deletion_ || !selectedID_) return;
    if (findProject(projects, *selectedID_)) return;
    // The selected project was removed from elsewhere; its draft is dropped before the selection
    // moves to the first remaining project, or to none.
    autosave_->discard(*selectedID_);
    selectedID_ = projects.empty() ? std::nullopt : std::optional<ProjectID>(projects.front().id);
    changed_.emit();
}

}  // namespace quorvane
