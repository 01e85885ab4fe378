#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Observable.h"
#include "async/Signal.h"
#include "async/Task.h"
#include "async/UniqueFunction.h"
#include "model/DisplayPlacementState.h"
#include "model/VirtualProject.h"
#include "workspace/WorkspaceController.h"

// The display arrangement controls of the settings window: automatic restoration, saving the current
// display setup, the saved setup rows' actions, project display defaults and identity binding. Holds the
// section's view state and runs every action through one runner; the widgets only bind.
namespace quorvane {

class AppRuntimeController;

// What a saved setup row asks of the controls.
enum class ArrangementRowAction { rename, update, restore, remove };

class DisplayArrangementControls : public std::enable_shared_from_this<DisplayArrangementControls> {
public:
    using OperationResult = WorkspaceController::OperationResult;
    using Operation = UniqueFunction<Task<OperationResult>()>;

    static constexpr const char* reconnectTitle = "When displays reconnect";
    static constexpr const char* reconnectDetail = "Put your windows back where they belong.";
    static constexpr const char* waitingText = "Waiting for Quorvane and your displays to be ready.";
    static constexpr const char* automaticTitle = "Restore window positions automatically";
    static constexpr const char* automaticDetail = "Turning this on also restores your saved setup now.";
    static constexpr const char* savedSetupsTitle = "Saved setups";
    static constexpr const char* savedSetupsDetail = "Remember a window arrangement for each display setup.";
    static constexpr const char* currentSetupLead = "Current setup: ";
    static constexpr const char* notSavedText = "This display setup hasn\u2019t been saved yet.";
    static constexpr const char* namePlaceholder = "Setup name";
    static constexpr const char* clearNameTitle = "Clear name";
    static constexpr const char* saveTitle = "Save setup";
    static constexpr const char* savedSetupsCaption =
        "Save one setup per combination of displays. Update it whenever you want Quorvane to remember a new "
        "arrangement.";
    static constexpr const char* advancedTitle = "Advanced display options";
    static constexpr const char* identitiesTitle = "Current topology and display identities";
    static constexpr const char* destinationsTitle = "Project destinations";
    static constexpr const char* destinationsDetail =
        "Choose the preferred and fallback displays for each project.";
    static constexpr const char* statusIdentifier = "arrangement-change-status";
    static constexpr const char* resultIdentifier = "display-action-result";

    static constexpr std::size_t maximumSetupCount = 16;
    static constexpr std::size_t maximumNameLength = 80;

    // The section's own state; starts afresh with each section.
    struct ViewState {
        std::string name;
        bool busy = false;
        std::optional<std::string> message;
        bool failed = false;

        friend bool operator==(const ViewState&, const ViewState&) = default;
    };

    // The status line above the restoration switch.
    struct StatusLine {
        std::string text;
        bool orange = false;

        friend bool operator==(const StatusLine&, const StatusLine&) = default;
    };

    // The current-setup status of the saved setups group: a name and a status text, or the one line
    // for a setup not saved yet.
    struct CurrentSetupStatus {
        std::optional<std::string> name;
        std::string text;

        friend bool operator==(const CurrentSetupStatus&, const CurrentSetupStatus&) = default;
    };

    // The input of one saved setup row.
    struct Row {
        SavedDisplayArrangement arrangement;
        bool matches = false;
        bool disabled = true;
    };

    static std::shared_ptr<DisplayArrangementControls> make(AppRuntimeController& runtime);
    DisplayArrangementControls(const DisplayArrangementControls&) = delete;
    DisplayArrangementControls& operator=(const DisplayArrangementControls&) = delete;

    const Observable<ViewState>& viewState() const { return viewState_; }
    // Fires after anything the section shows may have changed (its state or what it observes).
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

    // ---- Derived values ----
    bool runtimeIsReady() const;
    bool canEdit() const;
    // Changing controls are enabled: canEdit and no action running.
    bool controlsEnabled() const { return canEdit() && !viewState_.get().busy; }
    std::optional<SavedDisplayArrangement> currentArrangement() const;
    // The first saved arrangement of the settled setup's topology (identities in order and mode).
    static std::optional<SavedDisplayArrangement> currentArrangement(
        const std::optional<DisplayTopologySnapshot>& settled,
        const std::vector<SavedDisplayArrangement>& saved);
    static bool isValidSetupName(std::string_view name);
    std::optional<StatusLine> statusLine() const;
    CurrentSetupStatus currentSetupStatus() const;
    bool automaticRecoveryEnabled() const;
    bool canClearName() const { return !viewState_.get().name.empty(); }
    bool canSave() const;
    std::vector<Row> rows() const;
    // The settings window's preferences: a typed name is a draft; a running action an operation.
    bool reportsDraft() const { return !viewState_.get().name.empty(); }
    bool reportsOperation() const { return viewState_.get().busy; }
    // The text of the result line; red when failed.
    std::optional<std::string> resultLine() const { return viewState_.get().message; }

    // ---- Actions ----
    void setName(std::string name);
    void clearName() { setName({}); }
    // Runs `operation` unless one runs already; its outcome becomes the result line.
    void performAction(std::string successMessage, Operation operation);
    void setAutomaticRecoveryEnabled(bool enabled);
    void saveSetup();
    void handleRowAction(ArrangementRowAction action, std::string editedName,
                         const SavedDisplayArrangement& arrangement);
    void applyProjectDefaults(const VirtualProject& project, ProjectDisplayDefaults defaults);
    // The identity binding menus are usable (they need no settled display setup).
    bool canBindIdentity() const;
    void bindIdentity(DisplayIdentityID identity, std::uint32_t displayRuntimeID, std::uint64_t generation);

    AppRuntimeController& runtime() const { return runtime_; }

private:
    explicit DisplayArrangementControls(AppRuntimeController& runtime) : runtime_(runtime) {}
    void observe();
    void update(UniqueFunction<void(ViewState&)> change);
    static Task<void> runTask(std::weak_ptr<DisplayArrangementControls> self, std::string successMessage,
                              Operation operation);

    AppRuntimeController& runtime_;
    Observable<ViewState> viewState_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
