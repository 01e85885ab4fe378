#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "async/Observable.h"
#include "async/Signal.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "model/VirtualProject.h"
#include "shortcuts/GlobalShortcutRegistrationFailure.h"

namespace quorvane {

// Why a save failed: its description, and the registration failure when the project's new shortcut could
// not be registered.
struct ProjectSaveFailure {
    std::string description;
    std::optional<GlobalShortcutRegistrationFailure> unregisteredShortcut;

    friend bool operator==(const ProjectSaveFailure&, const ProjectSaveFailure&) = default;
};

// Saves the projects edited on the projects page without a Save button: each edit becomes the project's
// draft, is checked and queued by ID, and one worker saves the queued projects one after another, each
// with its newest draft. A failed save keeps the draft and a failure text until the next edit or retry.
// A new shortcut that cannot be the project's (reserved, another saved project's, or one that cannot be
// registered) is dropped for the shortcut the project had, and told, naming who has it, until the next
// recording; the draft's other changes are saved all the same.
// Main thread only; create it with `create` (the worker holds it).
class ProjectAutosaveController : public std::enable_shared_from_this<ProjectAutosaveController> {
public:
    // The saved projects.
    using ProjectsReading = std::function<std::vector<VirtualProject>()>;
    // Saves one project; none on success.
    using Saving = std::function<Task<std::optional<ProjectSaveFailure>>(VirtualProject)>;

    static std::shared_ptr<ProjectAutosaveController> create(MainExecutor& mainExecutor,
                                                             ProjectsReading projects, Saving save);

    // The draft of the ID, else the saved project, else none.
    std::optional<VirtualProject> project(const ProjectID& id) const;
    // The refusal text of the ID's draft; none without a draft or when it passes.
    std::optional<std::string> validate(const ProjectID& id) const;
    // The refusal of the ID's draft shortcut alone (reserved, or another saved project's); none without a
    // draft, without a shortcut or when it passes.
    std::optional<std::string> shortcutRefusal(const ProjectID& id) const;
    void edit(const VirtualProject& project);
    // The shortcut refusal told for the ID is no longer needed: a new recording begins.
    void dismissShortcutRefusal(const ProjectID& id);
    void retry(const ProjectID& id);
    // Forgets the draft, the error and the queue entries of the ID.
    void discard(const ProjectID& id);

    const std::map<ProjectID, VirtualProject>& drafts() const { return drafts_.get(); }
    const std::map<ProjectID, std::string>& errors() const { return errors_.get(); }
    // The told refusal of each project's latest refused shortcut, naming who has the chord.
    const std::map<ProjectID, std::string>& shortcutRefusals() const { return shortcutRefusals_.get(); }
    bool isSaving() const { return isSaving_.get(); }
    // The running worker; set exactly while `isSaving`.
    const std::optional<TaskHandle<void>>& worker() const { return worker_; }
    const std::deque<ProjectID>& queued() const { return queued_; }

    // Called after drafts, errors, shortcut refusals or isSaving changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    ProjectAutosaveController(MainExecutor& mainExecutor, ProjectsReading projects, Saving save);

    // Why `project`'s shortcut cannot be its own: the refusal text, and the saved project that has the
    // chord when it is another's.
    struct RefusedShortcut {
        std::string refusal;
        std::optional<VirtualProject> holder;
    };
    std::optional<RefusedShortcut> refusedShortcut(const VirtualProject& project) const;
    // Puts the saved project's shortcut back into the ID's draft and tells `refusal`; the draft's other
    // changes stay queued.
    void keepSavedShortcut(const ProjectID& id, std::string refusal);
    void setShortcutRefusal(const ProjectID& id, std::optional<std::string> text);
    void enqueue(const ProjectID& id);
    void startWorker();
    static Task<void> drain(std::shared_ptr<ProjectAutosaveController> self);
    void setError(const ProjectID& id, std::optional<std::string> text);

    MainExecutor& mainExecutor_;
    Observable<std::map<ProjectID, VirtualProject>> drafts_;
    Observable<std::map<ProjectID, std::string>> errors_;
    Observable<std::map<ProjectID, std::string>> shortcutRefusals_;
    Observable<bool> isSaving_{false};
    std::deque<ProjectID> queued_;
    std::optional<TaskHandle<void>> worker_;
    ProjectsReading projects_;
    Saving save_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

// The refusal texts of a project draft.
namespace autosave_text {
inline constexpr const char* emptyName = "Enter a project name. Your last saved name is unchanged.";
inline constexpr const char* nameTooLong = "Use 80 characters or fewer.";
// Control + Q, W or comma: quit, close and settings in the applications of this desktop.
inline constexpr const char* reservedShortcut =
    "That shortcut is used for Quit, Close, or Settings. Add another modifier or choose a different key.";
inline constexpr const char* duplicateShortcut = "That shortcut is already assigned to another project.";
inline constexpr const char* invalidDefinition = "Choose a valid symbol, color, and shortcut.";
inline constexpr const char* saveFailedPrefix = "Couldn’t save this project. ";
// A refused shortcut as told beside the recorder: the refusal, and who has the chord.
std::string refusedShortcut(const std::string& refusal, const ShortcutChord& chord,
                            const std::optional<VirtualProject>& holder);
std::string unregisteredShortcut(const ShortcutChord& chord,
                                 const GlobalShortcutRegistrationFailure& failure);
}  // namespace autosave_text

}  // namespace quorvane
