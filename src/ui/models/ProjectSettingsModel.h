#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "async/Signal.h"
#include "async/Task.h"
#include "model/VirtualProject.h"
#include "platform/UuidGenerating.h"
#include "shortcuts/KeyboardLayoutTranslating.h"
#include "shortcuts/ProjectAutosaveController.h"
#include "ui/models/ProjectDeletionModel.h"
#include "ui/models/ProjectEditingWorkspace.h"

namespace quorvane {

// The status row under the editor: a save failure of the selected project (with Retry), else the page's
// message, else the not-ready note, else nothing.
struct ProjectSettingsStatus {
    enum class Kind { none, saveError, message, notReady };

    Kind kind = Kind::none;
    std::string text;
    bool isError = false;
    bool retryEnabled = false;

    friend bool operator==(const ProjectSettingsStatus&, const ProjectSettingsStatus&) = default;
};

// One symbol of the palette with its label.
struct ProjectSymbolChoice {
    const char* symbolName;
    const char* label;
};

// The symbol palette in name order.
const std::array<ProjectSymbolChoice, 14>& projectSymbolPalette();
// The label of a symbol; the name itself for a symbol outside the palette.
std::string projectSymbolLabel(const std::string& symbolName);
// "Blue", "Indigo", …
std::string projectColorLabel(ProjectColor color);

// The projects page without its widgets: the selection, the editor's project, the gating of edits,
// the page operations (add, move, open the deletion sheet) one at a time after the autosave's running
// worker, and the texts of the status row and the shortcut warning. Shared-owned: its tasks hold it
// weakly, so a page closed while an operation runs is never written to. Main thread only.
class ProjectSettingsModel : public std::enable_shared_from_this<ProjectSettingsModel> {
public:
    using Operation = UniqueFunction<Task<ProjectEditingWorkspace::OperationResult>()>;

    static std::shared_ptr<ProjectSettingsModel> create(MainExecutor& mainExecutor,
                                                        ProjectEditingWorkspace& workspace,
                                                        std::shared_ptr<ProjectAutosaveController> autosave,
                                                        KeyboardLayoutTranslating& keyboardLayout,
                                                        UuidGenerating& uuids);
    ~ProjectSettingsModel();

    // ---- State ----
    const std::optional<ProjectID>& selectedID() const { return selectedID_; }
    const std::optional<std::string>& message() const { return message_; }
    bool isError() const { return isError_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<ProjectDeletionRequest>& deletion() const { return deletion_; }
    const std::optional<std::string>& shortcutRejection() const { return shortcutRejection_; }
    // The open deletion sheet's model, while `deletion` is set.
    const std::shared_ptr<ProjectDeletionModel>& deletionSheet() const { return deletionSheet_; }

    // ---- Derived ----
    std::vector<VirtualProject> projects() const { return workspace_.projects(); }
    std::optional<VirtualProject> savedProject(const ProjectID& id) const;
    // The draft or saved project of the selection; none shows "Select a Project".
    std::optional<VirtualProject> editorProject() const;
    bool admitsEdits() const;
    // The whole page is disabled (drawn so).
    bool isDisabled() const;
    // The page takes no pointer input while a page operation runs.
    bool ignoresInput() const { return isWorking_; }
    // The settings window does not leave the page.
    bool holdsOperation() const { return isWorking_ || deletion_.has_value(); }
    // The autosave's refusal of the selected draft, under the editor's groups; none while the same text
    // stands beside the shortcut field.
    std::optional<std::string> validationText() const;
    // The refusal of the selected project's draft shortcut while it differs from the saved one: the field
    // shows the unsaved chord, so the refusal stands beside it.
    std::optional<std::string> unsavedShortcutRefusal() const;
    ProjectSettingsStatus status() const;
    // The line under the shortcut field: the recorder's refusal, else the refusal of an unsaved draft
    // shortcut, else what the saved or draft chord will not do.
    std::optional<std::string> shortcutWarning() const;
    bool canMoveSelectedProject(int offset) const;
    bool canRequestDeletion() const;
    std::string deletionHelp() const;

    // ---- Actions ----
    void select(std::optional<ProjectID> id);
    // A field edit of the editor: the whole project with one field changed.
    void editSelectedProject(const VirtualProject& project);
    void setShortcutRejection(std::optional<std::string> text);
    void recordingChanged(bool recording);
    void retry();
    void addProject();
    void moveSelectedProject(int offset);
    void requestDeletion();
    // The sheet was closed without a deletion (Cancel, Escape); refused while it deletes.
    void dismissDeletion();
    void projectDeleted();
    void selectFirstProjectIfNeeded();
    void projectsChanged(const std::vector<VirtualProject>& projects);
    // Runs one page operation unless edits are not admitted or one runs already.
    void runProjectEdit(std::optional<std::string> successMessage, Operation operation);

    // Called after anything the page shows may have changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

    static constexpr const char* fallbackFailure =
        "The change was not saved. Check Quorvane’s save status and try again.";
    static constexpr const char* notReadyText =
        "Project editing is available when Quorvane is ready and idle.";

private:
    ProjectSettingsModel(MainExecutor& mainExecutor, ProjectEditingWorkspace& workspace,
                         std::shared_ptr<ProjectAutosaveController> autosave,
                         KeyboardLayoutTranslating& keyboardLayout, UuidGenerating& uuids);
    void connect();
    void openDeletion(ProjectDeletionRequest request);
    // Adds the project and selects it once it is saved.
    static Task<ProjectEditingWorkspace::OperationResult> addition(std::weak_ptr<ProjectSettingsModel> weak,
                                                                   VirtualProject project);
    static Task<void> runEdit(std::weak_ptr<ProjectSettingsModel> weak,
                              std::optional<TaskHandle<void>> worker,
                              std::optional<std::string> successMessage, Operation operation);

    MainExecutor& mainExecutor_;
    ProjectEditingWorkspace& workspace_;
    std::shared_ptr<ProjectAutosaveController> autosave_;
    KeyboardLayoutTranslating& keyboardLayout_;
    UuidGenerating& uuids_;
    std::optional<ProjectID> selectedID_;
    std::optional<std::string> message_;
    bool isError_ = false;
    bool isWorking_ = false;
    std::optional<ProjectDeletionRequest> deletion_;
    std::shared_ptr<ProjectDeletionModel> deletionSheet_;
    std::optional<std::string> shortcutRejection_;
    bool recording_ = false;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
