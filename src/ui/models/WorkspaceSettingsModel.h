#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Signal.h"
#include "async/Task.h"
#include "async/UniqueFunction.h"
#include "model/ApplicationRoutingRule.h"
#include "model/ProjectID.h"
#include "model/VirtualProject.h"
#include "ui/models/ApplicationRuleEditorModel.h"
#include "ui/models/KnownApplicationNames.h"
#include "ui/models/LiveLayoutSettingsController.h"
#include "ui/models/ProjectLayoutEditorModel.h"
#include "ui/models/SettingsRulesCanvasContent.h"

namespace quorvane {

class AppRuntimeController;
class InstalledApplicationsReading;
class MainExecutor;
class TimerScheduling;
class UuidGenerating;
struct SettingsPageReporting;
struct WindowDescriptor;

// One routing rule as its row shows it.
struct ApplicationRuleRow {
    ApplicationRoutingRule rule;
    std::string applicationName;
    std::string projectName;

    friend bool operator==(const ApplicationRuleRow&, const ApplicationRuleRow&) = default;
};

// The persistent application identifiers of the windows, sorted, without repeats: what the page's
// application menus offer.
std::vector<std::string> discoveredApplicationIdentifiers(const std::vector<WindowDescriptor>& windows);

// The rules and layouts page without its widgets: its sections, the readiness line, the action runner
// (one workspace operation at a time, with one result line), the rules part and one layout editor per
// project with a layout. Changes go only through the workspace controller; slider moves through the live
// layout saver. Shared-owned; a running action keeps it alive until it ends. Main thread only.
class WorkspaceSettingsModel : public std::enable_shared_from_this<WorkspaceSettingsModel> {
public:
    enum class SectionKind { all, rules, layouts };
    enum class StatusLine { none, notReady, waiting };
    using Operation = UniqueFunction<Task<std::optional<WorkspaceOperationError>>()>;

    struct Collaborators {
        AppRuntimeController& runtime;
        MainExecutor& mainExecutor;
        TimerScheduling& timers;
        UuidGenerating& uuids;
        InstalledApplicationsReading& installedApplications;
    };

    static std::shared_ptr<WorkspaceSettingsModel> create(Collaborators collaborators, SectionKind section,
                                                          SettingsPageReporting* reports = nullptr,
                                                          std::optional<ProjectID> selectedProject = {});
    ~WorkspaceSettingsModel();

    // ---- Page ----
    SectionKind section() const { return section_; }
    bool showsTitle() const { return section_ == SectionKind::all; }
    bool showsRules() const { return section_ != SectionKind::layouts; }
    bool showsLayouts() const { return section_ != SectionKind::rules; }
    bool showsDivider() const { return section_ == SectionKind::all; }
    bool showsDiagnostics() const;
    StatusLine statusLine() const;
    bool runtimeIsReady() const;
    bool isPerformingAction() const { return isPerformingAction_; }
    const std::optional<std::string>& actionMessage() const { return actionMessage_; }
    bool actionFailed() const { return actionFailed_; }
    const LiveLayoutSettingsController& liveLayouts() const { return *liveLayouts_; }
    // The persistent identifiers of the managed windows' applications, sorted, without repeats.
    std::vector<std::string> applications() const;
    std::string projectName(const ProjectID& project) const;
    // Runs one operation unless the page is not ready or an action runs.
    void performAction(std::string successMessage, Operation operation);
    // The page came on screen: a selection naming no project falls back to the active project.
    void pageAppeared();
    // The page went away: a running action no longer reports to the settings window, whose next page
    // reports through the same values.
    // Its page went away: what it reported is withdrawn, and nothing is reported any more.
    void pageClosed();

    // ---- Layouts part ----
    bool layoutsPartDisabled() const;
    bool layoutHeaderDisabled() const { return liveLayouts_->isUpdating().get(); }
    const ProjectID& selectedProject() const { return selectedProject_; }
    void selectProject(const ProjectID& project);
    bool projectPickerDisabled() const { return selectedLayoutHasUnsavedChanges(); }
    bool selectedLayoutHasUnsavedChanges() const;
    bool canArrangeWindows() const;
    void arrangeWindowsNow();
    // The projects with a layout configuration, in store order, with their editors.
    std::vector<ProjectID> layoutProjects() const;
    ProjectLayoutEditorModel* editor(const ProjectID& project);

    // ---- Rules part ----
    bool rulesPartDisabled() const;
    bool automaticRoutingEnabled() const;
    std::string rulesDetailText() const;
    std::vector<ApplicationRuleRow> ruleRows() const;
    SettingsRulesCanvasContent rulesCanvasContent() const;
    std::vector<VirtualProject> projects() const;
    // The installed applications, and the running ones by the names their windows give them.
    InstalledApplicationsReading& installedApplications() const { return names_; }
    AppRuntimeController& runtime() const { return c_.runtime; }
    bool isEditingRule() const { return ruleEditor_.has_value(); }
    ApplicationRuleEditorModel* ruleEditor() { return ruleEditor_ ? &*ruleEditor_ : nullptr; }
    bool canApplyRules() const;
    void setAutomaticAssignmentEnabled(bool enabled);
    void applyRulesToOpenWindows();
    void addRule();
    void editRule(const Uuid& id);
    void setRuleEnabled(const Uuid& id, bool enabled);
    void removeRule(const Uuid& id);
    void cancelRuleEditor();
    // Saves the editor's rule at the end of the list; the editor closes once the save succeeds.
    void saveRuleEditor();

    // Called after anything the page shows may have changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

    static std::string failureText(const WorkspaceOperationError& error);

    static constexpr const char* notReadyText = "Settings will be available when Quorvane is ready.";
    static constexpr const char* waitingText = "Waiting for the workspace operation to finish…";

private:
    WorkspaceSettingsModel(Collaborators collaborators, SectionKind section, SettingsPageReporting* reports,
                           std::optional<ProjectID> selectedProject);
    void connect();
    void syncEditors();
    void publish();
    void saveRules(std::vector<ApplicationRoutingRule> rules, std::string successMessage,
                   bool closesEditor = false);
    void run(std::string successMessage, Operation operation, UniqueFunction<void()> onSuccess);
    static Task<void> runAction(std::shared_ptr<WorkspaceSettingsModel> self, std::string successMessage,
                                Operation operation, UniqueFunction<void()> onSuccess);

    Collaborators c_;
    mutable KnownApplicationNames names_;
    SectionKind section_;
    SettingsPageReporting* reports_;
    int reportsPage_ = 0;
    ProjectID selectedProject_;
    bool isPerformingAction_ = false;
    std::optional<std::string> actionMessage_;
    bool actionFailed_ = false;
    std::optional<ApplicationRuleEditorModel> ruleEditor_;
    std::shared_ptr<LiveLayoutSettingsController> liveLayouts_;
    std::map<ProjectID, std::unique_ptr<ProjectLayoutEditorModel>> editors_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
