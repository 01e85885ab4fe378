/*
 * Backs the workspace settings page: it edits project layouts and application rules and saves them
 * through the workspace controller. Changes in the store, the workspace state and the live saver
 * all arrive at changed_, whose handler first updates the layout editors and then the values
 * reported to the surrounding settings window. Explicit saves pass through run(), which admits one
 * at a time and leaves a success or failure message. Slider moves go through liveLayouts_ instead
 * and do not set isPerformingAction_. Views read their state through the getters after each
 * changed_ signal.
 */
#include "ui/models/WorkspaceSettingsModel.h"

#include <algorithm>
#include <utility>

#include "app/AppRuntimeController.h"
#include "async/TaskHandle.h"
#include "platform/InstalledApplicationsReading.h"
#include "platform/UuidGenerating.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/SettingsApplicationPickerModel.h"
#include "ui/models/SettingsRootModel.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// The wait before each live slider save.
constexpr Duration liveSaveInterval = 100ms;

// The accessors return const fields but subscribing needs a mutable one, hence the cast; the value
// itself is not modified. The callback drops the new value, because listeners read the current
// state again. It keeps a bare reference to changed, so the connection must not outlive that
// signal.
template <class Field>
Connection watch(const Field& field, Signal<>& changed) {
    return const_cast<Field&>(field).subscribe([&changed](const auto&) { changed.emit(); });
}

}  // namespace

// Construction and connect() are separate steps so that a shared_ptr owns the model before any
// signal can lead to run(), which calls shared_from_this().
std::shared_ptr<WorkspaceSettingsModel> WorkspaceSettingsModel::create(
    Collaborators collaborators, SectionKind section, SettingsPageReporting* reports,
    std::optional<ProjectID> selectedProject) {
    std::shared_ptr<WorkspaceSettingsModel> model(
        new WorkspaceSettingsModel(collaborators, section, reports, std::move(selectedProject)));
    model->connect();
    return model;
}

// Without a given project the selection starts as "school"; pageAppeared() replaces it with the
// active project if the store has no project with that ID. The shown page number is taken now, so
// pageClosed() withdraws the page this model was made for even if another is shown by then.
WorkspaceSettingsModel::WorkspaceSettingsModel(Collaborators collaborators, SectionKind section,
                                               SettingsPageReporting* reports,
                                               std::optional<ProjectID> selectedProject)
    : c_(collaborators),
      names_(c_.installedApplications,
             [&runtime = c_.runtime]() -> const std::vector<WindowDescriptor>& {
                 // Looked up at each call, so the names follow the windows discovery manages at
                 // that moment and not those present at construction.
                 return runtime.discovery().managedWindows().get();
             }),
      section_(section),
      reports_(reports),
      reportsPage_(reports != nullptr ? reports->shownPage : 0),
      selectedProject_(selectedProject.value_or(ProjectID{"school"})),
      liveLayouts_(LiveLayoutSettingsController::make(collaborators.mainExecutor, collaborators.timers,
                                                      liveSaveInterval)) {}

WorkspaceSettingsModel::~WorkspaceSettingsModel() = default;

// Clearing the pointer turns later publish() calls into no-ops, so an action that ends after the
// page has closed cannot write into the reports. A second call does nothing.
void WorkspaceSettingsModel::pageClosed() {
    if (reports_ != nullptr) reports_->withdraw(reportsPage_);
    reports_ = nullptr;
}

// Wires up everything the getters depend on; a new getter that reads another observable needs a
// watch here, or the page will not redraw when it changes.
void WorkspaceSettingsModel::connect() {
    ProjectStore& store = c_.runtime.projectStore();
    const auto& state = c_.runtime.workspace().state();
    connections_.push_back(watch(store.projects(), changed_));
    connections_.push_back(watch(store.activeProjectID(), changed_));
    connections_.push_back(watch(store.automaticRoutingEnabled(), changed_));
    connections_.push_back(watch(store.applicationRules(), changed_));
    connections_.push_back(watch(store.projectLayouts(), changed_));
    connections_.push_back(watch(state.acceptsRecoveryRequests, changed_));
    connections_.push_back(watch(state.recoveryHasStopped, changed_));
    connections_.push_back(watch(state.accessibilityIsGranted, changed_));
    connections_.push_back(watch(state.isSwitching, changed_));
    connections_.push_back(watch(state.isUpdatingAssignment, changed_));
    connections_.push_back(watch(state.layoutController, changed_));
    connections_.push_back(watch(c_.runtime.readiness(), changed_));
    connections_.push_back(watch(c_.runtime.capabilityPolicy(), changed_));
    connections_.push_back(watch(c_.runtime.discovery().managedWindows(), changed_));
    connections_.push_back(watch(liveLayouts_->isUpdating(), changed_));
    connections_.push_back(watch(liveLayouts_->errorMessage(), changed_));
    // Editors follow the saved configurations and the live state before anyone redraws.
    connections_.push_back(changed_.connect([this] {
        syncEditors();
        publish();
    }));
    // The first pass is made by hand, so the editors exist and the reports are filled before
    // create() returns, without waiting for a change.
    syncEditors();
    publish();
}

// Creates an editor the first time a project's configuration appears and afterwards hands it the
// stored one, so editor objects and their drafts live on across store changes. This runs inside
// changed_, and onChange emits changed_ again: an editor setter that called onChange
// unconditionally would recurse without end.
void WorkspaceSettingsModel::syncEditors() {
    const bool updating = liveLayouts_->isUpdating().get();
    for (const ProjectLayoutConfiguration& configuration : c_.runtime.projectStore().projectLayouts().get()) {
        auto& editor = editors_[configuration.projectID];
        if (!editor) {
            const ProjectID project = configuration.projectID;
            ProjectLayoutEditorModel::Actions actions;
            // A slider move only schedules a save with the live controller. The workspace call is
            // made from the callback, with the draft and the ID the controller passes in.
            actions.onAdjust = [this, project](const ProjectLayoutDraft& draft) {
                WorkspaceController& workspace = c_.runtime.workspace();
                liveLayouts_->schedule(draft, project, [&workspace](ProjectLayoutDraft draft, ProjectID id) {
                    return workspace.saveLayoutProportions(std::move(id), std::move(draft));
                });
            };
            // An explicit save goes through performAction(), so it is dropped while another action
            // runs or the workspace is not ready for edits.
            actions.onApply = [this, project](const ProjectLayoutDraft& draft) {
                WorkspaceController& workspace = c_.runtime.workspace();
                performAction(projectName(project) + " layout saved.", [&workspace, project, draft] {
                    return workspace.saveProjectLayout(project, draft);
                });
            };
            actions.onChange = [this] { changed_.emit(); };
            editor = std::make_unique<ProjectLayoutEditorModel>(configuration, std::move(actions));
        } else {
            editor->setConfiguration(configuration);
        }
    }
    // A second pass over the whole map, because editors whose project no longer has a stored
    // configuration were not visited above and still need the current selection and live state.
    for (auto& [project, editor] : editors_) {
        editor->setSelected(project == selectedProject_);
        editor->setLiveUpdating(updating);
    }
}

// Only an open rule editor counts as a draft here; unsaved layout changes are not part of
// hasDraft.
void WorkspaceSettingsModel::publish() {
    if (!reports_) return;
    reports_->hasDraft.set(ruleEditor_.has_value());
    reports_->isLiveLayoutUpdating.set(liveLayouts_->isUpdating().get());
}

// ---- Page ----

bool WorkspaceSettingsModel::runtimeIsReady() const {
    // Paused window management still admits the user's explicit commands.
    return c_.runtime.capabilityPolicy().get().admitsExplicitCommands;
}

bool WorkspaceSettingsModel::showsDiagnostics() const {
    return section_ == SectionKind::all && c_.runtime.workspace().state().layoutController.get() != nullptr;
}

// The order matters. A live slider save makes the workspace unready for edits, so it is tested
// before that condition; otherwise the page would show the waiting line while a slider is dragged.
WorkspaceSettingsModel::StatusLine WorkspaceSettingsModel::statusLine() const {
    const WorkspaceController& workspace = c_.runtime.workspace();
    if (!runtimeIsReady() || !workspace.acceptsRecoveryRequests()) return StatusLine::notReady;
    if (liveLayouts_->isUpdating().get()) return StatusLine::none;
    if (isPerformingAction_ || !workspace.isReadyForEdits()) return StatusLine::waiting;
    return StatusLine::none;
}

// Windows without a persistent bundle identifier are skipped, since a rule could not recognise
// their application later.
std::vector<std::string> discoveredApplicationIdentifiers(const std::vector<WindowDescriptor>& windows) {
    std::vector<std::string> identifiers;
    for (const WindowDescriptor& window : windows)
        if (window.hasPersistentBundleIdentifier) identifiers.push_back(window.bundleIdentifier);
    // std::unique removes only neighbouring duplicates, so the sort must come first: b, a, b
    // becomes a, b, b and then a, b.
    std::sort(identifiers.begin(), identifiers.end());
    identifiers.erase(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
    return identifiers;
}

std::vector<std::string> WorkspaceSettingsModel::applications() const {
    return discoveredApplicationIdentifiers(c_.runtime.discovery().managedWindows().get());
}

// Falls back to the raw ID, so a rule that points to a removed project still shows something.
std::string WorkspaceSettingsModel::projectName(const ProjectID& project) const {
    for (const VirtualProject& candidate : c_.runtime.projectStore().projects().get())
        if (candidate.id == project) return candidate.name;
    return project.rawValue;
}

std::string WorkspaceSettingsModel::failureText(const WorkspaceOperationError& error) {
    return "Could not complete or save this change. " + WorkspaceController::operationErrorText(error) +
           " Review recovery save status before retrying.";
}

void WorkspaceSettingsModel::performAction(std::string successMessage, Operation operation) {
    run(std::move(successMessage), std::move(operation), {});
}

// When the workspace is not ready or an action is running, the call returns without a message, a
// signal or onSuccess. Callers whose control has already changed on screen must emit changed_
// themselves.
void WorkspaceSettingsModel::run(std::string successMessage, Operation operation,
                                 UniqueFunction<void()> onSuccess) {
    if (!runtimeIsReady() || !c_.runtime.workspace().isReadyForEdits()) return;
    if (isPerformingAction_) return;
    // Set before the task is spawned, so a second click cannot start another action in the
    // meantime. The old message goes at the same time, so it is not taken for the result of the
    // new action.
    isPerformingAction_ = true;
    actionMessage_.reset();
    changed_.emit();
    spawn(c_.mainExecutor, runAction(shared_from_this(), std::move(successMessage), std::move(operation),
                                     std::move(onSuccess)));
}

// self keeps the model alive until the operation ends, even if the page has let go of it. The
// operation is a by-value parameter, so its captures stay in the coroutine frame for the whole
// wait.
Task<void> WorkspaceSettingsModel::runAction(std::shared_ptr<WorkspaceSettingsModel> self,
                                             std::string successMessage, Operation operation,
                                             UniqueFunction<void()> onSuccess) {
    const auto failure = co_await operation();
    self->isPerformingAction_ = false;
    self->actionFailed_ = failure.has_value();
    self->actionMessage_ = failure ? failureText(*failure) : std::move(successMessage);
    // Runs before the signal, so listeners already see its effect: a closed rule editor is
    // reported as no draft in the same pass. After a failure it is skipped and the editor keeps
    // its contents.
    if (!failure && onSuccess) onSuccess();
    self->changed_.emit();
}

// Repairs a selection that names no stored project, such as one deleted since the page was last
// shown. A known selection stays, even if another project is active.
void WorkspaceSettingsModel::pageAppeared() {
    const auto& projects = c_.runtime.projectStore().projects().get();
    const bool known = std::any_of(projects.begin(), projects.end(), [&](const VirtualProject& project) {
        return project.id == selectedProject_;
    });
    if (known) return;
    selectedProject_ = c_.runtime.projectStore().activeProjectID().get();
    changed_.emit();
}

// ---- Layouts part ----

bool WorkspaceSettingsModel::layoutsPartDisabled() const {
    const WorkspaceController& workspace = c_.runtime.workspace();
    if (!runtimeIsReady() || !workspace.acceptsRecoveryRequests()) return true;
    // Tested ahead of the exception for live saves below, so an explicit action locks the sliders
    // even while a live save is running.
    if (isPerformingAction_) return true;
    // A live slider save occupies the workspace; the sliders stay usable during it.
    return !workspace.isReadyForEdits() && !liveLayouts_->isUpdating().get();
}

void WorkspaceSettingsModel::selectProject(const ProjectID& project) {
    if (projectPickerDisabled() || project == selectedProject_) return;
    selectedProject_ = project;
    changed_.emit();
}

// Asks every editor, not just that of the selected project, so changes left behind in another
// project are found too.
bool WorkspaceSettingsModel::selectedLayoutHasUnsavedChanges() const {
    return std::any_of(editors_.begin(), editors_.end(),
                       [](const auto& entry) { return entry.second->hasUnsavedChanges(); });
}

bool WorkspaceSettingsModel::canArrangeWindows() const {
    return c_.runtime.workspace().state().layoutController.get() != nullptr;
}

void WorkspaceSettingsModel::arrangeWindowsNow() {
    if (!canArrangeWindows()) return;
    WorkspaceController& workspace = c_.runtime.workspace();
    performAction("Finished arranging. Check the project board for any windows that couldn’t be moved.",
                  [&workspace] { return workspace.arrangeWindowsNow(); });
}

// Walks the projects rather than the layouts, so the result follows the store's project order.
// With projects A, B, C and layouts for C and A, it gives A, C.
std::vector<ProjectID> WorkspaceSettingsModel::layoutProjects() const {
    std::vector<ProjectID> result;
    const auto& layouts = c_.runtime.projectStore().projectLayouts().get();
    for (const VirtualProject& project : c_.runtime.projectStore().projects().get()) {
        const bool hasLayout = std::any_of(layouts.begin(), layouts.end(), [&](const auto& configuration) {
            return configuration.projectID == project.id;
        });
        if (hasLayout) result.push_back(project.id);
    }
    return result;
}

// The pointer stays owned by editors_, and null means that no configuration has been seen for the
// project.
ProjectLayoutEditorModel* WorkspaceSettingsModel::editor(const ProjectID& project) {
    const auto found = editors_.find(project);
    return found == editors_.end() ? nullptr : found->second.get();
}

// ---- Rules part ----

bool WorkspaceSettingsModel::rulesPartDisabled() const {
    // Stricter than the layouts part: a live slider save disables the rules, as both would write
    // through the same workspace.
    if (!runtimeIsReady() || !c_.runtime.workspace().isReadyForEdits()) return true;
    return isPerformingAction_ || liveLayouts_->isUpdating().get();
}

bool WorkspaceSettingsModel::automaticRoutingEnabled() const {
    return c_.runtime.projectStore().automaticRoutingEnabled().get();
}

std::string WorkspaceSettingsModel::rulesDetailText() const {
    return automaticRoutingEnabled()
               ? "Rules apply to new windows. You can also apply them to open windows below."
               : "Turn on automatic assignment to use these rules.";
}

std::vector<ApplicationRuleRow> WorkspaceSettingsModel::ruleRows() const {
    std::vector<ApplicationRuleRow> rows;
    for (const ApplicationRoutingRule& rule : c_.runtime.projectStore().applicationRules().get()) {
        rows.push_back(
            {rule, applicationDisplayName(rule.bundleIdentifier, names_), projectName(rule.projectID)});
    }
    return rows;
}

SettingsRulesCanvasContent WorkspaceSettingsModel::rulesCanvasContent() const {
    const ProjectStore& store = c_.runtime.projectStore();
    return settingsRulesCanvasContent(
        store.applicationRules().get(), store.projects().get(), store.automaticRoutingEnabled().get(),
        [this](const std::string& identifier) { return c_.installedApplications.localizedName(identifier); });
}

std::vector<VirtualProject> WorkspaceSettingsModel::projects() const {
    return c_.runtime.projectStore().projects().get();
}

// An open rule editor blocks this, because its unsaved rule is not in the store yet and would be
// left out.
bool WorkspaceSettingsModel::canApplyRules() const {
    return automaticRoutingEnabled() && !c_.runtime.projectStore().applicationRules().get().empty() &&
           !isEditingRule();
}

void WorkspaceSettingsModel::setAutomaticAssignmentEnabled(bool enabled) {
    WorkspaceController& workspace = c_.runtime.workspace();
    performAction("Automatic assignment preference saved.",
                  [&workspace, enabled] { return workspace.setAutomaticAssignmentEnabled(enabled); });
    // A switch whose action did not start shows the stored value again.
    changed_.emit();
}

void WorkspaceSettingsModel::applyRulesToOpenWindows() {
    if (!canApplyRules()) return;
    WorkspaceController& workspace = c_.runtime.workspace();
    performAction("Finished organizing. Check the project board for any windows that couldn’t be moved.",
                  [&workspace] { return workspace.applyRulesToOpenWindows(); });
}

// Opens an editor on a new rule without storing it. The fresh ID matches no stored rule, so
// saveRuleEditor() adds it rather than replacing one.
void WorkspaceSettingsModel::addRule() {
    if (isEditingRule()) return;
    ApplicationRoutingRule rule;
    rule.id = c_.uuids.makeRandom();
    rule.projectID = c_.runtime.projectStore().activeProjectID().get();
    rule.isEnabled = true;
    ruleEditor_.emplace(std::move(rule), c_.runtime.projectStore().applicationRules().get());
    changed_.emit();
}

// The editor gets the stored rule with its ID, by which saveRuleEditor() later replaces it. An
// unknown ID opens nothing.
void WorkspaceSettingsModel::editRule(const Uuid& id) {
    if (isEditingRule()) return;
    for (const ApplicationRoutingRule& rule : c_.runtime.projectStore().applicationRules().get()) {
        if (rule.id != id) continue;
        ruleEditor_.emplace(rule, c_.runtime.projectStore().applicationRules().get());
        changed_.emit();
        return;
    }
}

// Changes a copy of the list and saves it whole; the store's own list is not touched here.
void WorkspaceSettingsModel::setRuleEnabled(const Uuid& id, bool enabled) {
    if (isEditingRule()) return;
    auto rules = c_.runtime.projectStore().applicationRules().get();
    const auto rule =
        std::find_if(rules.begin(), rules.end(), [&](const auto& each) { return each.id == id; });
    if (rule == rules.end()) return;
    rule->isEnabled = enabled;
    saveRules(std::move(rules), "Rule saved. Existing assignments are unchanged.");
    // run() may have declined without a signal; this one makes the toggle show the stored value
    // again.
    changed_.emit();
}

void WorkspaceSettingsModel::removeRule(const Uuid& id) {
    if (isEditingRule()) return;
    auto rules = c_.runtime.projectStore().applicationRules().get();
    std::erase_if(rules, [&](const ApplicationRoutingRule& rule) { return rule.id == id; });
    saveRules(std::move(rules), "Rule removed. Existing assignments are unchanged.");
}

void WorkspaceSettingsModel::cancelRuleEditor() {
    ruleEditor_.reset();
    changed_.emit();
}

// An unfinished rule is not saved and the editor stays open. The edited rule is removed by ID and
// appended, so it moves to the end: editing A in A, B, C saves B, C, A. For a new rule the removal
// finds nothing.
void WorkspaceSettingsModel::saveRuleEditor() {
    if (!ruleEditor_) return;
    const auto finished = ruleEditor_->finishedRule();
    if (!finished) return;
    auto rules = c_.runtime.projectStore().applicationRules().get();
    std::erase_if(rules, [&](const ApplicationRoutingRule& rule) { return rule.id == finished->id; });
    rules.push_back(*finished);
    saveRules(std::move(rules), "Rule saved. Existing assignments are unchanged.", true);
}

void WorkspaceSettingsModel::saveRules(std::vector<ApplicationRoutingRule> rules, std::string successMessage,
                                       bool closesEditor) {
    WorkspaceController& workspace = c_.runtime.workspace();
    UniqueFunction<void()> onSuccess;
    // The bare this is valid when called, because runAction() holds the model through self. The
    // editor closes only after a successful save, so the user can retry after a failure.
    if (closesEditor) onSuccess = [this] { ruleEditor_.reset(); };
    run(
        std::move(successMessage),
        [&workspace, rules = std::move(rules)]() mutable {
            // Moving the captured list out leaves the lambda empty, so an operation can be called
            // only once; runAction() does just that.
            return workspace.saveApplicationRules(std::move(rules));
        },
        std::move(onSuccess));
}

}  // namespace quorvane
