// The consistency rules between a display state and the workspace around it, and the edit that keeps
// a record's display state consistent when its membership changes.
#include <algorithm>
#include <cmath>

#include "model/DisplayPlacementGeometry.h"
#include "model/DisplayPlacementState.h"
#include "model/Hashing.h"
#include "model/UnicodeText.h"

namespace quorvane {
namespace {

using Kind = WorkspaceValidationError::Kind;
using Result = std::optional<WorkspaceValidationError>;
using DisplaySet = std::unordered_set<DisplayIdentityID>;

// Both limits are inclusive: 16 arrangements and a name counted as 80 characters pass, 17 and 81
// fail.
constexpr std::size_t kMaximumArrangements = 16;
constexpr std::size_t kMaximumArrangementNameLength = 80;

Result failDisplayState(Kind kind) {
    return WorkspaceValidationError{kind};
}

Rect frameRectOf(const CodableFrame& frame) {
    return Rect(frame.x, frame.y, frame.width, frame.height);
}

// The order of the two tests decides which error is reported, because isValidFrame would also
// refuse infinite edges.
Result validateFrame(const CodableFrame& frame) {
    const Rect rect = frameRectOf(frame);
    // Finite fields can still overflow in the sum: x 1e308 with width 1e308 gives an infinite far
    // edge and so invalidDisplayPlacement. A width of 0 at a finite x passes this test and fails
    // the next one as invalidFrame.
    if (!std::isfinite(rect.maxX()) || !std::isfinite(rect.maxY()))
        return failDisplayState(Kind::invalidDisplayPlacement);
    if (!DisplayPlacementGeometry::isValidFrame(rect)) return failDisplayState(Kind::invalidFrame);
    return std::nullopt;
}

// Not empty, no identity twice, only catalog identities, in ascending order. The mode does not count.
bool isWellFormed(const DisplayTopologyKey& topology, const DisplaySet& catalog) {
    const auto& identities = topology.identities;
    if (identities.empty()) return false;
    // Needed besides the sort test, which accepts equal neighbours: A, A, B is sorted, but its set
    // has 2 elements against 3 in the list.
    if (DisplaySet(identities.begin(), identities.end()).size() != identities.size()) return false;
    if (!std::ranges::all_of(identities, [&](const DisplayIdentityID& id) { return catalog.contains(id); }))
        return false;
    // Key equality depends on the order, so accepting only ascending lists leaves one valid
    // spelling for each display set and mode. Otherwise A, B and B, A would pass as different
    // topologies and escape the duplicate checks.
    return std::ranges::is_sorted(identities);
}

DisplaySet identitySet(const DisplayTopologyKey& topology) {
    return DisplaySet(topology.identities.begin(), topology.identities.end());
}

// Returns a pointer into the given vector, valid only while that vector is unchanged, or null when
// no id matches. The first match is enough because validate rejects repeated ids before it checks
// any checkpoint.
const SavedDisplayArrangement* findArrangement(const std::vector<SavedDisplayArrangement>& arrangements,
                                               const Uuid& id) {
    const auto found = std::ranges::find(arrangements, id, &SavedDisplayArrangement::id);
    return found == arrangements.end() ? nullptr : &*found;
}

// A checkpoint on its own topology: well formed, a valid placement on it, and a named arrangement
// that exists for the same topology.
Result validateCheckpoint(const DisplayPlacementCheckpoint& checkpoint, const DisplaySet& catalog,
                          const std::vector<SavedDisplayArrangement>& arrangements) {
    if (!isWellFormed(checkpoint.topology, catalog)) return failDisplayState(Kind::invalidDisplayTopology);
    // The intended display must belong to the checkpoint's own topology; being in the catalog is
    // not enough.
    if (Result error = checkpoint.placement.validate(identitySet(checkpoint.topology))) return error;
    if (checkpoint.arrangementID) {
        const SavedDisplayArrangement* arrangement = findArrangement(arrangements, *checkpoint.arrangementID);
        // The comparison includes the mode. Arrangements have to be extended, so a mirrored
        // checkpoint that names an arrangement fails here.
        if (!arrangement || arrangement->topology != checkpoint.topology)
            return failDisplayState(Kind::invalidDisplayReference);
    }
    return std::nullopt;
}

Result validateArrangement(const SavedDisplayArrangement& arrangement, std::size_t index,
                           const std::vector<SavedDisplayArrangement>& arrangements,
                           const std::unordered_set<ProjectID>& projects, const DisplaySet& catalog,
                           const DisplayWorkspaceState::RecordProjects& recordProjects) {
    if (!isWellFormed(arrangement.topology, catalog)) return failDisplayState(Kind::invalidDisplayTopology);
    // isWellFormed leaves the mode open because checkpoints may be mirrored; arrangements may not.
    if (arrangement.topology.mode != DisplayTopologyKey::Mode::extended)
        return failDisplayState(Kind::invalidDisplayArrangement);
    if (isBlank(arrangement.name) || characterCount(arrangement.name) > kMaximumArrangementNameLength)
        return failDisplayState(Kind::invalidDisplayArrangement);
    // Looks only at later entries, as validate calls this for every index and so each pair is
    // compared once. With equal topologies at 0 and 2, the error comes up at index 0, before
    // arrangement 2 is examined itself.
    for (std::size_t later = index + 1; later < arrangements.size(); ++later)
        if (arrangements[later].topology == arrangement.topology)
            return failDisplayState(Kind::invalidDisplayArrangement);

    std::unordered_set<ProjectID> configured;
    for (const SavedProjectDisplayConfiguration& entry : arrangement.projects)
        configured.insert(entry.layout.projectID);
    // An arrangement must configure every workspace project exactly once. The set alone would miss
    // repeats: for projects P and Q, the entries P, Q, P give an equal set, but 3 entries against
    // 2 projects.
    if (configured != projects || arrangement.projects.size() != projects.size())
        return failDisplayState(Kind::invalidDisplayArrangement);

    std::unordered_set<WindowRecordID> placed;
    // A window may have at most one placement per arrangement. Windows without one are accepted,
    // unlike projects without an entry.
    for (const ArrangementWindowPlacement& entry : arrangement.placements)
        if (!placed.insert(entry.recordID).second) return failDisplayState(Kind::invalidDisplayArrangement);

    for (const SavedProjectDisplayConfiguration& entry : arrangement.projects) {
        if (Result error = entry.layout.validate()) return error;
        // Display defaults are checked against the whole catalog, so they may name a known display
        // outside this arrangement's topology. The window placements below are held to the
        // topology's own displays.
        if (Result error = entry.displays.validate(projects, catalog)) return error;
        if (!entry.layout.memberOrder.empty() || entry.layout.projectID != entry.displays.projectID)
            return failDisplayState(Kind::invalidDisplayArrangement);
    }

    const DisplaySet topologyDisplays = identitySet(arrangement.topology);
    for (const ArrangementWindowPlacement& entry : arrangement.placements) {
        if (Result error = DisplayWorkspaceState::validateRecordReference(entry.recordID, entry.projectID,
                                                                          projects, recordProjects))
            return error;
        if (Result error = entry.placement.validate(topologyDisplays)) return error;
    }
    return std::nullopt;
}

// A working placement's uniqueness key: one placement per record and topology.
struct PlacementKey {
    // Both fields count, so one record may have working placements for several topologies, but not
    // two for the same one.
    WindowRecordID recordID;
    DisplayTopologyKey topology;

    friend bool operator==(const PlacementKey&, const PlacementKey&) = default;
};

// Combines the same fields that the key's equality compares, as the unordered map in validate
// requires.
struct PlacementKeyHash {
    std::size_t operator()(const PlacementKey& key) const noexcept {
        std::size_t seed = 0;
        hashCombine(seed, key.recordID);
        hashCombine(seed, key.topology);
        return seed;
    }
};

}  // namespace

std::optional<WorkspaceValidationError> WindowDisplayPlacement::validate(const DisplaySet& displays) const {
    // The caller chooses the allowed displays: both callers here pass the identities of one
    // topology, not the catalog.
    if (!displays.contains(intendedDisplayID)) return failDisplayState(Kind::invalidDisplayPlacement);
    if (!std::isfinite(horizontalFraction) || !std::isfinite(verticalFraction))
        return failDisplayState(Kind::invalidDisplayPlacement);
    if (Result error = validateFrame(sourceUsableFrame)) return error;
    return validateFrame(desiredFrame);
}

std::optional<WorkspaceValidationError> ProjectDisplayDefaults::validate(
    const std::unordered_set<ProjectID>& projects, const DisplaySet& displays) const {
    // An absent display counts as known, so a project may leave either choice open.
    const auto known = [&](const std::optional<DisplayIdentityID>& display) {
        return !display || displays.contains(*display);
    };
    if (!projects.contains(projectID) || !known(defaultDisplayID) || !known(fallbackDisplayID))
        return failDisplayState(Kind::invalidDisplayReference);
    return std::nullopt;
}

std::optional<WorkspaceValidationError> DisplayWorkspaceState::validateRecordReference(
    const WindowRecordID& record, const ProjectID& project, const std::unordered_set<ProjectID>& projects,
    const RecordProjects& recordProjects) {
    const auto found = recordProjects.find(record);
    // The end test must come before the iterator is read. An unassigned record is in the map with
    // an empty value, which never equals a project, so it fails just like an unknown record.
    const bool sound =
        projects.contains(project) && found != recordProjects.end() && found->second == project;
    if (!sound) return failDisplayState(Kind::invalidDisplayReference);
    return std::nullopt;
}

// Stops at the first error, so the order of the blocks decides what is reported. It also matters
// for the checks themselves: the catalog is built first because later blocks look displays up in
// it, and arrangements are validated before the checkpoints that refer to them.
std::optional<WorkspaceValidationError> DisplayWorkspaceState::validate(
    const std::vector<PersistedWindowRecord>& records, const std::unordered_set<ProjectID>& projects) const {
    DisplaySet catalog;
    for (const KnownDisplayIdentity& identity : knownIdentities) catalog.insert(identity.id);
    // Repeated ids collapse in the set, so a smaller size means that the catalog lists an identity
    // twice.
    if (catalog.size() != knownIdentities.size()) return failDisplayState(Kind::invalidDisplayCatalog);

    RecordProjects recordProjects;
    recordProjects.reserve(records.size());
    for (const PersistedWindowRecord& record : records) {
        std::optional<ProjectID> project;
        // Any other membership kind leaves the project empty, yet the record is still entered in
        // the map.
        if (record.membership.kind == WindowMembership::Kind::project) project = record.membership.projectID;
        recordProjects.emplace(record.id, std::move(project));
    }

    std::unordered_set<ProjectID> defaultedProjects;
    // Allows at most one entry per project; a project without an entry is accepted.
    for (const ProjectDisplayDefaults& defaults : projectDefaults)
        if (!defaultedProjects.insert(defaults.projectID).second)
            return failDisplayState(Kind::invalidDisplayReference);
    for (const ProjectDisplayDefaults& defaults : projectDefaults)
        if (Result error = defaults.validate(projects, catalog)) return error;

    if (arrangements.size() > kMaximumArrangements) return failDisplayState(Kind::invalidDisplayArrangement);
    // Ids must be distinct before the loop below and the checkpoint checks run, since
    // findArrangement takes the first match.
    std::unordered_set<Uuid> arrangementIDs;
    for (const SavedDisplayArrangement& arrangement : arrangements)
        if (!arrangementIDs.insert(arrangement.id).second)
            return failDisplayState(Kind::invalidDisplayArrangement);
    for (std::size_t i = 0; i < arrangements.size(); ++i)
        if (Result error =
                validateArrangement(arrangements[i], i, arrangements, projects, catalog, recordProjects))
            return error;

    // The last index of each key tells whether a later placement repeats it.
    std::unordered_map<PlacementKey, std::size_t, PlacementKeyHash> lastIndex;
    lastIndex.reserve(workingPlacements.size());
    // Later assignments overwrite earlier ones. If placements 0 and 2 share a key, the map ends
    // with 2 for it.
    for (std::size_t i = 0; i < workingPlacements.size(); ++i)
        lastIndex[{workingPlacements[i].recordID, workingPlacements[i].checkpoint.topology}] = i;
    for (std::size_t i = 0; i < workingPlacements.size(); ++i) {
        const WorkingWindowDisplayPlacement& working = workingPlacements[i];
        if (Result error =
                validateRecordReference(working.recordID, working.projectID, projects, recordProjects))
            return error;
        if (Result error = validateCheckpoint(working.checkpoint, catalog, arrangements)) return error;
        // Every key was entered above, so at() finds it. In the example, index 0 differs from the
        // stored 2 and fails, but only after placement 0 has passed its own reference and
        // checkpoint checks; errors in placements 1 and 2 are not reached.
        if (lastIndex.at({working.recordID, working.checkpoint.topology}) != i)
            return failDisplayState(Kind::invalidDisplayPlacement);
    }

    std::unordered_set<WindowRecordID> recovering;
    // Runs over all states before any is checked in detail, so a record listed twice is reported
    // ahead of a bad reference in an earlier state.
    for (const WindowDisplayRecoveryState& state : recoveryStates)
        if (!recovering.insert(state.recordID).second) return failDisplayState(Kind::invalidDisplayPlacement);
    for (const WindowDisplayRecoveryState& state : recoveryStates) {
        if (Result error = validateRecordReference(state.recordID, state.projectID, projects, recordProjects))
            return error;
        // Source and target are each checked against their own topology; nothing requires the two
        // to match.
        if (Result error = validateCheckpoint(state.protectedSource, catalog, arrangements)) return error;
        if (Result error = validateCheckpoint(state.pendingTarget, catalog, arrangements)) return error;
    }
    return std::nullopt;
}

// Changes only display state: the record's membership has to be updated by the caller to the same
// project, or validateRecordReference will reject the working placements that remain. Whether the
// project exists is not tested here, and a record without entries leaves the state unchanged.
void DisplayWorkspaceState::reassignRecord(const WindowRecordID& record,
                                           const std::optional<ProjectID>& project) {
    // Only the window's placements go. The arrangements and their project entries stay, as each
    // arrangement must still configure every project.
    for (SavedDisplayArrangement& arrangement : arrangements)
        std::erase_if(arrangement.placements,
                      [&](const ArrangementWindowPlacement& entry) { return entry.recordID == record; });
    std::erase_if(recoveryStates,
                  [&](const WindowDisplayRecoveryState& state) { return state.recordID == record; });
    if (!project) {
        std::erase_if(workingPlacements, [&](const WorkingWindowDisplayPlacement& working) {
            return working.recordID == record;
        });
        return;
    }
    // Visits the whole list because a record can have one working placement per topology.
    for (WorkingWindowDisplayPlacement& working : workingPlacements) {
        if (working.recordID != record) continue;
        working.projectID = *project;
        // The arrangement has just lost its placement for this record, so the link would point to
        // a source that no longer holds it. Topology and frames are kept, and the window's
        // position with them.
        working.checkpoint.arrangementID.reset();
    }
}

}  // namespace quorvane
