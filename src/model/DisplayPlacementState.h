#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/DisplayIdentity.h"
#include "model/DisplayTopologyKey.h"
#include "model/PersistedWindowRecord.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/RawValueEnum.h"
#include "model/WindowRecordID.h"
#include "model/WorkspaceValidationError.h"
#include "platform/Uuid.h"

// The stored part of display recovery. Limits and uniqueness rules are checked by the display state
// validation, not by construction or decoding.
namespace quorvane {

class JsonReader;

// Where one window belongs on one display.
struct WindowDisplayPlacement {
    enum class Provenance {
        explicit_,  // "explicit" (a keyword here): set by a command that placed the window on that display
        inferred,   // taken from an observed window
    };

    DisplayIdentityID intendedDisplayID;
    // The display's usable frame when the placement was taken, global top-left coordinates.
    CodableFrame sourceUsableFrame;
    CodableFrame desiredFrame;
    // (desired x − usable x) / (usable width − desired width), 0.5 when the window is at least as
    // wide as the usable frame; not clamped. The vertical fraction likewise with y and the heights.
    double horizontalFraction = 0;
    double verticalFraction = 0;
    Provenance provenance = Provenance::explicit_;

    // Checks the placement against the displays it may name: the intended display is one of
    // `displays`, both fractions are finite, and each frame has finite far edges (else
    // invalidDisplayPlacement) and is a valid frame (else invalidFrame); source frame first.
    std::optional<WorkspaceValidationError> validate(
        const std::unordered_set<DisplayIdentityID>& displays) const;

    friend bool operator==(const WindowDisplayPlacement&, const WindowDisplayPlacement&) = default;
};

constexpr RawValueTable<WindowDisplayPlacement::Provenance, 2> rawValueTable(
    std::type_identity<WindowDisplayPlacement::Provenance>) {
    return {"WindowDisplayPlacement.Provenance",
            {{{WindowDisplayPlacement::Provenance::explicit_, "explicit"},
              {WindowDisplayPlacement::Provenance::inferred, "inferred"}}}};
}

// A placement tied to one exact display set.
struct DisplayPlacementCheckpoint {
    DisplayTopologyKey topology;
    WindowDisplayPlacement placement;
    // The saved arrangement the placement came from.
    std::optional<Uuid> arrangementID;

    friend bool operator==(const DisplayPlacementCheckpoint&, const DisplayPlacementCheckpoint&) = default;
};

// The current placement of one record on one display set.
struct WorkingWindowDisplayPlacement {
    WindowRecordID recordID;
    // Always the project the record is a member of.
    ProjectID projectID;
    DisplayPlacementCheckpoint checkpoint;

    friend bool operator==(const WorkingWindowDisplayPlacement&,
                           const WorkingWindowDisplayPlacement&) = default;
};

// The recovery bookkeeping of one record.
struct WindowDisplayRecoveryState {
    WindowRecordID recordID;
    ProjectID projectID;
    // Where the window was before display recovery moved it.
    DisplayPlacementCheckpoint protectedSource;
    // Where display recovery wants the window.
    DisplayPlacementCheckpoint pendingTarget;
    // True once the pending target was applied.
    std::optional<bool> targetApplied;

    // False only when a key is given, the target was applied and the pending target is for that key.
    bool needsTargetApplication(const std::optional<DisplayTopologyKey>& topology) const;

    friend bool operator==(const WindowDisplayRecoveryState&, const WindowDisplayRecoveryState&) = default;
};

// A project's display choice.
struct ProjectDisplayDefaults {
    ProjectID projectID;
    // The display for the project's windows that have no intended display of their own.
    std::optional<DisplayIdentityID> defaultDisplayID;
    std::optional<DisplayIdentityID> fallbackDisplayID;

    // invalidDisplayReference unless the project is one of `projects` and each display present is one
    // of `displays`.
    std::optional<WorkspaceValidationError> validate(
        const std::unordered_set<ProjectID>& projects,
        const std::unordered_set<DisplayIdentityID>& displays) const;

    friend bool operator==(const ProjectDisplayDefaults&, const ProjectDisplayDefaults&) = default;
};

// One project's part of a saved arrangement.
struct SavedProjectDisplayConfiguration {
    // Its member order is always empty in a saved arrangement.
    ProjectLayoutConfiguration layout;
    ProjectDisplayDefaults displays;

    friend bool operator==(const SavedProjectDisplayConfiguration&,
                           const SavedProjectDisplayConfiguration&) = default;
};

// One window's placement inside a saved arrangement.
struct ArrangementWindowPlacement {
    WindowRecordID recordID;
    ProjectID projectID;
    WindowDisplayPlacement placement;

    friend bool operator==(const ArrangementWindowPlacement&, const ArrangementWindowPlacement&) = default;
};

// A named snapshot of layouts, display defaults and window placements for one exact display set.
struct SavedDisplayArrangement {
    Uuid id;
    std::string name;
    DisplayTopologyKey topology;
    std::vector<SavedProjectDisplayConfiguration> projects;
    std::vector<ArrangementWindowPlacement> placements;

    friend bool operator==(const SavedDisplayArrangement&, const SavedDisplayArrangement&) = default;
};

// The whole stored display state; the default value is the empty state of a new workspace.
struct DisplayWorkspaceState {
    bool automaticRecoveryEnabled = false;
    std::vector<KnownDisplayIdentity> knownIdentities;
    std::vector<SavedDisplayArrangement> arrangements;
    std::vector<ProjectDisplayDefaults> projectDefaults;
    std::vector<WorkingWindowDisplayPlacement> workingPlacements;
    std::vector<WindowDisplayRecoveryState> recoveryStates;

    // The project of each record, absent for an unassigned record.
    using RecordProjects = std::unordered_map<WindowRecordID, std::optional<ProjectID>>;

    // The first rule by which this state does not fit the workspace's records (identities distinct)
    // and projects; nothing when it fits. Checks the catalog, the project defaults, the saved
    // arrangements, the working placements and the recovery states, in that order.
    std::optional<WorkspaceValidationError> validate(const std::vector<PersistedWindowRecord>& records,
                                                     const std::unordered_set<ProjectID>& projects) const;

    // invalidDisplayReference unless `project` is one of `projects` and the record exists and is a
    // member of exactly that project.
    static std::optional<WorkspaceValidationError> validateRecordReference(
        const WindowRecordID& record, const ProjectID& project, const std::unordered_set<ProjectID>& projects,
        const RecordProjects& recordProjects);

    // Keeps the state consistent when a record changes project (`project` given) or becomes
    // unassigned or is removed (absent): its saved-arrangement placements and recovery state go; its
    // working placements follow it to the project, detached from any arrangement, or go too.
    void reassignRecord(const WindowRecordID& record, const std::optional<ProjectID>& project);

    friend bool operator==(const DisplayWorkspaceState&, const DisplayWorkspaceState&) = default;
};

// Ascending order of the identities' upper-case UUID texts.
void sortDisplayIdentityIDs(std::vector<DisplayIdentityID>& identities);

nlohmann::json toJson(const WindowDisplayPlacement& placement);
void decode(const JsonReader& reader, WindowDisplayPlacement& placement);
nlohmann::json toJson(const DisplayPlacementCheckpoint& checkpoint);
void decode(const JsonReader& reader, DisplayPlacementCheckpoint& checkpoint);
nlohmann::json toJson(const WorkingWindowDisplayPlacement& placement);
void decode(const JsonReader& reader, WorkingWindowDisplayPlacement& placement);
nlohmann::json toJson(const WindowDisplayRecoveryState& state);
void decode(const JsonReader& reader, WindowDisplayRecoveryState& state);
nlohmann::json toJson(const ProjectDisplayDefaults& defaults);
void decode(const JsonReader& reader, ProjectDisplayDefaults& defaults);
nlohmann::json toJson(const SavedProjectDisplayConfiguration& configuration);
void decode(const JsonReader& reader, SavedProjectDisplayConfiguration& configuration);
nlohmann::json toJson(const ArrangementWindowPlacement& placement);
void decode(const JsonReader& reader, ArrangementWindowPlacement& placement);
nlohmann::json toJson(const SavedDisplayArrangement& arrangement);
void decode(const JsonReader& reader, SavedDisplayArrangement& arrangement);
nlohmann::json toJson(const DisplayWorkspaceState& state);
void decode(const JsonReader& reader, DisplayWorkspaceState& state);

}  // namespace quorvane
