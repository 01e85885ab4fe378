#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "async/Observable.h"
#include "async/Signal.h"
#include "model/ProjectListPlanning.h"
#include "model/VirtualProject.h"
#include "platform/UuidGenerating.h"
#include "shortcuts/GlobalShortcutProjectSwitching.h"
#include "shortcuts/GlobalShortcutRegistering.h"

namespace quorvane {

// The current and the proposed project list, each sorted by sortOrder.
struct ValidatedProjectLists {
    std::vector<VirtualProject> current;
    std::vector<VirtualProject> proposed;

    friend bool operator==(const ValidatedProjectLists&, const ValidatedProjectLists&) = default;
};

// Why a proposed project list's chords cannot be accepted: two projects on one chord, or a malformed
// chord.
using ChordValidationError = std::variant<ProjectMutationPlanningError, GlobalShortcutRegistrationFailure>;

// Owns the system-wide project shortcuts: one hot key per project with a shortcut while started, a
// diagnostic for each that failed, re-registration when the project list's chords change (undone when a
// new well-formed chord cannot be registered), standing aside while a shortcut is recorded, and a project
// switch per press. Main thread only; create it with `create`, since presses hold it weakly.
class GlobalShortcutController : public std::enable_shared_from_this<GlobalShortcutController> {
public:
    using Registrations = std::unordered_map<ProjectID, GlobalShortcutRegistrationToken>;

    static std::shared_ptr<GlobalShortcutController> create(
        std::vector<VirtualProject> projects, std::shared_ptr<GlobalShortcutProjectSwitching> workspace,
        std::shared_ptr<GlobalShortcutRegistering> registrar, UuidGenerating& uuids);

    // Checks a proposed list: unique chords first, then each chord's key code (at most 127), modifiers
    // (not none) and key equivalent (1 to 8 characters). Returns both lists sorted.
    static Expected<ValidatedProjectLists, ChordValidationError> validateChord(
        std::vector<VirtualProject> current, std::vector<VirtualProject> proposed);

    void registerAll();
    void unregisterAll();
    // Takes a new project list; none on success. On failure the previous list stays, registered again
    // when the shortcuts were started.
    std::optional<GlobalShortcutRegistrationFailure> updateProjects(std::vector<VirtualProject> projects);
    void suspendForRecording();
    void resumeAfterRecording();
    // A key press that one of the program's own windows received: while a popup of the program holds the
    // keyboard (the board), the server hands it every key and fires no hot key. The switch the live
    // shortcut with this key code and these hot-key modifier bits runs; none when no live shortcut has them.
    std::optional<Task<void>> pressInOwnWindow(std::uint32_t keyCode, std::uint8_t modifiers);

    const std::vector<VirtualProject>& projects() const { return projects_.get(); }
    const Registrations& registrations() const { return registrations_.get(); }
    std::uint64_t registrationGeneration() const { return registrationGeneration_.get(); }
    bool isStarted() const { return isStarted_.get(); }
    const std::vector<GlobalShortcutDiagnostic>& diagnostics() const { return diagnostics_.get(); }
    bool isSuspendedForRecording() const { return isSuspendedForRecording_.get(); }
    bool startsAfterRecording() const { return startsAfterRecording_.get(); }

    // Called after any of the observable values above changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    GlobalShortcutController(std::vector<VirtualProject> projects,
                             std::shared_ptr<GlobalShortcutProjectSwitching> workspace,
                             std::shared_ptr<GlobalShortcutRegistering> registrar, UuidGenerating& uuids);

    // A live hot key the system took away: it becomes a diagnostic like one that could not be registered.
    void registrationLost(const GlobalShortcutRegistrationToken& token,
                          GlobalShortcutRegistrationFailure failure);
    static Task<void> performShortcut(std::weak_ptr<GlobalShortcutController> controller,
                                      std::uint64_t generation, VirtualProject project);

    template <class T>
    void forward(Observable<T>& value) {
        connections_.push_back(value.subscribe([this](const T&) { changed_.emit(); }));
    }

    Observable<std::vector<VirtualProject>> projects_;
    std::shared_ptr<GlobalShortcutProjectSwitching> workspace_;
    std::shared_ptr<GlobalShortcutRegistering> registrar_;
    UuidGenerating& uuids_;
    Observable<Registrations> registrations_;
    Observable<std::uint64_t> registrationGeneration_;
    Observable<bool> isStarted_;
    Observable<std::vector<GlobalShortcutDiagnostic>> diagnostics_;
    Observable<bool> isSuspendedForRecording_;
    Observable<bool> startsAfterRecording_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
