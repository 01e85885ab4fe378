// The invariant check of the changes that touch a few windows and records: the same rules as the whole
// check, asked only of what the change touched, so that a change costs what it changes.
#include <algorithm>
#include <unordered_set>

#include "store/ProjectStore.h"

namespace quorvane {
namespace {

constexpr const char* kInvalidSnapshot = "the workspace snapshot fails validation (WorkspaceValidationError)";

// The project a record is a member of; none for an unassigned or a removed record.
std::optional<ProjectID> memberProject(const ProjectStore::RecordMap& records, const WindowRecordID& id) {
    const auto found = records.find(id);
    if (found == records.end() || found->second.membership.kind != WindowMembership::Kind::project)
        return std::nullopt;
    return found->second.membership.projectID;
}

// The record's working placements, saved-arrangement placements and recovery states name it with its
// project; one working placement per topology.
bool displayReferencesFit(const DisplayWorkspaceState& state, const WindowRecordID& id,
                          const std::optional<ProjectID>& project) {
    // Without a project nothing fits, so a reference left behind to a removed or unassigned record
    // counts as a violation.
    const auto fits = [&](const ProjectID& named) { return project && *project == named; };
    std::vector<const DisplayTopologyKey*> topologies;
    for (const WorkingWindowDisplayPlacement& working : state.workingPlacements) {
        if (working.recordID != id) continue;
        if (!fits(working.projectID)) return false;
        // Two placements of one record are fine under different topologies; the second under the
        // same topology fails.
        const bool repeated = std::ranges::any_of(
            topologies, [&](const DisplayTopologyKey* seen) { return *seen == working.checkpoint.topology; });
        if (repeated) return false;
        topologies.push_back(&working.checkpoint.topology);
    }
    for (const SavedDisplayArrangement& arrangement : state.arrangements)
        for (const ArrangementWindowPlacement& placement : arrangement.placements)
            if (placement.recordID == id && !fits(placement.projectID)) return false;
    return std::ranges::all_of(state.recoveryStates, [&](const WindowDisplayRecoveryState& recovery) {
        return recovery.recordID != id || fits(recovery.projectID);
    });
}

}  // namespace

// Returns the first broken rule found, or none. Touched IDs may name entries that no longer exist:
// an unbound window is skipped, while a removed record is still checked for references left to it.
std::optional<std::string> ProjectStore::invariantViolation(const TouchedEntries& touched) const {
    const auto& windowsToRecords = recordIDByWindowID_.get();
    const auto& recordsToWindows = windowIDByRecordID_.get();
    const RecordMap& records = recordsByID_.get();
    // Compared whatever was touched, since it is cheap and reveals a binding removed from one map
    // only.
    if (windowsToRecords.size() != recordsToWindows.size()) return "window and record binding counts differ";
    for (const WindowIdentifier& window : touched.windows) {
        const auto bound = windowsToRecords.find(window);
        if (bound == windowsToRecords.end()) continue;
        if (!knownWindowIDs_.get().contains(window)) return "a binding refers to an unknown window";
        if (!records.contains(bound->second)) return "a binding refers to a missing record";
        const auto mirrored = recordsToWindows.find(bound->second);
        if (mirrored == recordsToWindows.end() || mirrored->second != window)
            return "window and record bindings disagree";
    }
    // Checks the binding from the record's side, as the touched windows need not include the one
    // that holds it.
    for (const WindowRecordID& id : touched.records) {
        if (const auto holder = recordsToWindows.find(id); holder != recordsToWindows.end()) {
            const auto mirrored = windowsToRecords.find(holder->second);
            if (mirrored == windowsToRecords.end() || mirrored->second != id)
                return "record and window bindings disagree";
            if (!knownWindowIDs_.get().contains(holder->second))
                return "a binding refers to an unknown window";
            if (!records.contains(id)) return "a binding refers to a missing record";
        }
        const std::optional<ProjectID> project = memberProject(records, id);
        // A removed or unassigned record has no project, which differs from each project listed
        // here, so a stale latest focus is caught too.
        for (const auto& [latestProject, latest] : latestFocusedRecordByProject_.get())
            if (latest == id && project != latestProject)
                return "a project's latest focus refers to another project's record";
        // A result from validateWorkspaceRecord means failure.
        if (const auto found = records.find(id);
            found != records.end() &&
            validateWorkspaceRecord(found->second, projects_.get(), applicationRules_.get()))
            return kInvalidSnapshot;
        // The scans below go through layouts and display state, so they run only for changes that
        // declare they touched such references.
        if (!touched.referencesChanged) continue;
        for (const ProjectLayoutConfiguration& layout : projectLayouts_.get()) {
            // A record must be listed once in its own project's layout and nowhere else. After a
            // move from P to Q, a leftover entry in P counts 1 where 0 is due.
            const auto listed = std::ranges::count(layout.memberOrder, id);
            if (listed != (project == layout.projectID ? 1 : 0)) return kInvalidSnapshot;
        }
        if (!displayReferencesFit(displayState_.get(), id, project)) return kInvalidSnapshot;
    }
    if (!touched.referencesChanged) return std::nullopt;
    // A member order the change rewrote lists its own project's records, each once.
    std::unordered_set<ProjectID> projects;
    // Gathers the projects the touched records belong to now. A project a record has left is
    // covered by the count above.
    for (const WindowRecordID& id : touched.records)
        if (const auto project = memberProject(records, id)) projects.insert(*project);
    for (const ProjectLayoutConfiguration& layout : projectLayouts_.get()) {
        if (!projects.contains(layout.projectID)) continue;
        std::unordered_set<WindowRecordID> listed;
        // Goes through the whole order, untouched records included. In [A, B, A] the second insert
        // of A fails, and a record of another project or a missing one fails the comparison.
        for (const WindowRecordID& id : layout.memberOrder)
            if (memberProject(records, id) != layout.projectID || !listed.insert(id).second)
                return kInvalidSnapshot;
    }
    return std::nullopt;
}

// Call it only after the last step of a change: between steps, such as when one of the two binding
// maps is already updated, the rules don't hold, and a violation goes to fatalStop_.
void ProjectStore::checkInvariants(const TouchedEntries& touched) const {
    if (auto reason = invariantViolation(touched)) fatalStop_(*reason);
}

}  // namespace quorvane
