#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/Observable.h"
#include "async/Task.h"
#include "model/ProjectID.h"

namespace quorvane {

class OnboardingController;
class ProjectStore;
class WorkspaceController;
struct ProjectSwitchResult;

// Setup's one real project switch and its undo. Each action answers the window's new error text (none
// when it went well); the outcome is judged from the active project and the newest recorded switch
// result, never from the switch call. Main thread.
class OnboardingFirstSwitch {
public:
    static constexpr std::string_view undoNotSaved =
        "Could not save the project to return to. Check disk access and retry.";
    static constexpr std::string_view switchIncomplete =
        "The switch did not complete. Resolve the status shown on the board, then retry.";
    static constexpr std::string_view switchedWithFailures =
        "Switched. Some windows could not be moved; the project board shows which.";
    // The same where the board marks none or only some of the windows that failed.
    static constexpr std::string_view switchedWithFailuresInDiagnostics =
        "Switched. Some windows could not be moved; Diagnostics in the settings shows which.";
    static constexpr std::string_view previousUnavailable =
        "The previous project is unavailable. Start a window manager that follows the EWMH standard or "
        "choose a project from the board.";
    static constexpr std::string_view layoutNotRestored =
        "Could not restore the previous layout. Check Diagnostics and retry.";
    static constexpr std::string_view restoreIncomplete =
        "Restore did not complete. Check Diagnostics, then press Return to previous project again.";
    static constexpr std::string_view windowsNotRestored =
        "Some windows could not be restored. Check Diagnostics before you press Return to previous project "
        "again.";

    struct Collaborators {
        OnboardingController& onboarding;
        ProjectStore& store;
        std::shared_ptr<WorkspaceController> workspace;
        std::function<bool()> admitsExplicitCommands;
        // Whether this is a Wayland session, where native Wayland windows are out of sight.
        std::function<bool()> waylandSession;
    };

    explicit OnboardingFirstSwitch(Collaborators collaborators) : c_(std::move(collaborators)) {}

    // The first project, in the store's order, other than the active one.
    std::optional<ProjectID> target() const;

    Task<std::optional<std::string>> performFirstSwitch();
    Task<std::optional<std::string>> returnToPreviousProject();

    // What the last page says of the trial switch (`trialSwitchNote`); none when there is nothing to say (or
    // it has not run in this session).
    const std::optional<std::string>& note() const { return note_; }

    // True while a switch or an undo runs; the window is disabled meanwhile.
    const Observable<bool>& isWorking() const { return isWorking_; }
    [[nodiscard]] Connection subscribe(UniqueFunction<void(const bool&)> callback) {
        return isWorking_.subscribe(std::move(callback));
    }

private:
    std::optional<std::string> completeStep();
    const ProjectSwitchResult* newestResult() const;
    Task<void> switchTo(ProjectID project);

    Collaborators c_;
    Observable<bool> isWorking_;
    std::optional<std::string> note_;
};

// The note for a switch that acted on no window: why, from the switch itself (a window manager that lists
// none, or one that cannot minimise), else from the session (`waylandSession`), else that neither project
// holds an open window. For one that hid, showed, laid out or focused a window: why the other projects'
// windows stayed shown (a window manager that cannot minimise), else none.
std::optional<std::string> trialSwitchNote(const ProjectSwitchResult& result, bool waylandSession);

// No window failed to hide, show or lay out, and focusing (when tried) worked.
bool isCleanSwitch(const ProjectSwitchResult& result);

// Every window failure of the switch is a window of its layout that the board marks.
bool boardShowsSwitchFailures(const ProjectSwitchResult& result, const ProjectStore& store);

}  // namespace quorvane
