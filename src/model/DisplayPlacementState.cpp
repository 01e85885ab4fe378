/*
 * Writes the display state to JSON and reads it back, one toJson and decode pair per struct, and
 * adds a recovery test and an identity sort. The pairs nest: DisplayWorkspaceState reaches
 * arrangements, working placements and recovery states, and these lead down to
 * WindowDisplayPlacement. The key texts are the storage format, so a key renamed in one function
 * of a pair no longer matches the other or data already stored. Decoding fills the fields without
 * comparing them, so a decoded state has to pass DisplayWorkspaceState::validate before its
 * references and limits can be relied on.
 */
#include "model/DisplayPlacementState.h"

#include <algorithm>

#include "model/JsonCoding.h"

namespace quorvane {

bool WindowDisplayRecoveryState::needsTargetApplication(
    const std::optional<DisplayTopologyKey>& topology) const {
    // Comparing the optional with true makes an empty flag count like false. Topology equality
    // covers the mode too: a target applied for A, B extended still needs applying when the key is
    // A, B mirrored.
    const bool applied = topology && targetApplied == true && pendingTarget.topology == *topology;
    return !applied;
}

// Sorts in place and keeps duplicates, which end up side by side. isWellFormed tests topology keys
// with the same ordering, so identities gathered in another order must be sorted this way before
// they can form a valid key.
void sortDisplayIdentityIDs(std::vector<DisplayIdentityID>& identities) {
    // Comparing the UUID bytes from the first gives the order of the upper-case texts: hexadecimal
    // digits order as their values and the hyphens stand at the same places in every text.
    std::ranges::stable_sort(identities);
}

Json toJson(const WindowDisplayPlacement& placement) {
    Json json = Json::object();
    json["intendedDisplayID"] = toJson(placement.intendedDisplayID);
    json["sourceUsableFrame"] = toJson(placement.sourceUsableFrame);
    json["desiredFrame"] = toJson(placement.desiredFrame);
    // The fractions are written as they stand, not recomputed from the frames. They can lie
    // outside 0 to 1: with a usable frame at x 0 and width 1000, a window 600 wide at x -100 has
    // -100 / 400 = -0.25. The JSON library dumps a non-finite value as null, so it would not come
    // back as a number.
    json["horizontalFraction"] = placement.horizontalFraction;
    json["verticalFraction"] = placement.verticalFraction;
    json["provenance"] = toJson(placement.provenance);
    return json;
}

void decode(const JsonReader& reader, WindowDisplayPlacement& placement) {
    placement.intendedDisplayID = reader.get<DisplayIdentityID>("intendedDisplayID");
    placement.sourceUsableFrame = reader.get<CodableFrame>("sourceUsableFrame");
    placement.desiredFrame = reader.get<CodableFrame>("desiredFrame");
    placement.horizontalFraction = reader.get<double>("horizontalFraction");
    placement.verticalFraction = reader.get<double>("verticalFraction");
    placement.provenance = reader.get<WindowDisplayPlacement::Provenance>("provenance");
}

Json toJson(const DisplayPlacementCheckpoint& checkpoint) {
    Json json = Json::object();
    json["topology"] = toJson(checkpoint.topology);
    json["placement"] = toJson(checkpoint.placement);
    // Empty for a placement without a link to an arrangement; validateCheckpoint then skips the
    // lookup.
    setOptional(json, "arrangementID", checkpoint.arrangementID);
    return json;
}

void decode(const JsonReader& reader, DisplayPlacementCheckpoint& checkpoint) {
    checkpoint.topology = reader.get<DisplayTopologyKey>("topology");
    checkpoint.placement = reader.get<WindowDisplayPlacement>("placement");
    checkpoint.arrangementID = reader.getOptional<Uuid>("arrangementID");
}

Json toJson(const WorkingWindowDisplayPlacement& placement) {
    Json json = Json::object();
    json["recordID"] = toJson(placement.recordID);
    json["projectID"] = toJson(placement.projectID);
    json["checkpoint"] = toJson(placement.checkpoint);
    return json;
}

void decode(const JsonReader& reader, WorkingWindowDisplayPlacement& placement) {
    placement.recordID = reader.get<WindowRecordID>("recordID");
    placement.projectID = reader.get<ProjectID>("projectID");
    placement.checkpoint = reader.get<DisplayPlacementCheckpoint>("checkpoint");
}

Json toJson(const WindowDisplayRecoveryState& state) {
    Json json = Json::object();
    json["recordID"] = toJson(state.recordID);
    json["projectID"] = toJson(state.projectID);
    // Each of the two checkpoints carries its own topology, so source and target may belong to
    // different display sets.
    json["protectedSource"] = toJson(state.protectedSource);
    json["pendingTarget"] = toJson(state.pendingTarget);
    setOptional(json, "targetApplied", state.targetApplied);
    return json;
}

void decode(const JsonReader& reader, WindowDisplayRecoveryState& state) {
    state.recordID = reader.get<WindowRecordID>("recordID");
    state.projectID = reader.get<ProjectID>("projectID");
    state.protectedSource = reader.get<DisplayPlacementCheckpoint>("protectedSource");
    state.pendingTarget = reader.get<DisplayPlacementCheckpoint>("pendingTarget");
    // Stays optional after reading: needsTargetApplication takes an empty value as not yet
    // applied.
    state.targetApplied = reader.getOptional<bool>("targetApplied");
}

Json toJson(const ProjectDisplayDefaults& defaults) {
    Json json = Json::object();
    json["projectID"] = toJson(defaults.projectID);
    setOptional(json, "defaultDisplayID", defaults.defaultDisplayID);
    setOptional(json, "fallbackDisplayID", defaults.fallbackDisplayID);
    return json;
}

void decode(const JsonReader& reader, ProjectDisplayDefaults& defaults) {
    defaults.projectID = reader.get<ProjectID>("projectID");
    defaults.defaultDisplayID = reader.getOptional<DisplayIdentityID>("defaultDisplayID");
    defaults.fallbackDisplayID = reader.getOptional<DisplayIdentityID>("fallbackDisplayID");
}

Json toJson(const SavedProjectDisplayConfiguration& configuration) {
    Json json = Json::object();
    // The project identity is stored twice, inside the layout and inside the displays;
    // validateArrangement rejects an entry in which the two differ.
    json["layout"] = toJson(configuration.layout);
    json["displays"] = toJson(configuration.displays);
    return json;
}

void decode(const JsonReader& reader, SavedProjectDisplayConfiguration& configuration) {
    configuration.layout = reader.get<ProjectLayoutConfiguration>("layout");
    configuration.displays = reader.get<ProjectDisplayDefaults>("displays");
}

Json toJson(const ArrangementWindowPlacement& placement) {
    Json json = Json::object();
    json["recordID"] = toJson(placement.recordID);
    json["projectID"] = toJson(placement.projectID);
    // No topology is stored with the entry: the placement is checked against the topology of the
    // arrangement that holds it.
    json["placement"] = toJson(placement.placement);
    return json;
}

void decode(const JsonReader& reader, ArrangementWindowPlacement& placement) {
    placement.recordID = reader.get<WindowRecordID>("recordID");
    placement.projectID = reader.get<ProjectID>("projectID");
    placement.placement = reader.get<WindowDisplayPlacement>("placement");
}

Json toJson(const SavedDisplayArrangement& arrangement) {
    Json json = Json::object();
    // Checkpoints refer to an arrangement by this id and not by its name, so the id has to survive
    // a round trip unchanged.
    json["id"] = toJson(arrangement.id);
    json["name"] = arrangement.name;
    json["topology"] = toJson(arrangement.topology);
    json["projects"] = toJson(arrangement.projects);
    json["placements"] = toJson(arrangement.placements);
    return json;
}

void decode(const JsonReader& reader, SavedDisplayArrangement& arrangement) {
    arrangement.id = reader.get<Uuid>("id");
    arrangement.name = reader.get<std::string>("name");
    arrangement.topology = reader.get<DisplayTopologyKey>("topology");
    arrangement.projects = reader.get<std::vector<SavedProjectDisplayConfiguration>>("projects");
    arrangement.placements = reader.get<std::vector<ArrangementWindowPlacement>>("placements");
}

Json toJson(const DisplayWorkspaceState& state) {
    Json json = Json::object();
    json["automaticRecoveryEnabled"] = state.automaticRecoveryEnabled;
    json["knownIdentities"] = toJson(state.knownIdentities);
    json["arrangements"] = toJson(state.arrangements);
    json["projectDefaults"] = toJson(state.projectDefaults);
    json["workingPlacements"] = toJson(state.workingPlacements);
    json["recoveryStates"] = toJson(state.recoveryStates);
    return json;
}

void decode(const JsonReader& reader, DisplayWorkspaceState& state) {
    // Every key is read with get, not getOptional, which matches toJson: it writes each of them
    // even when a list is empty.
    state.automaticRecoveryEnabled = reader.get<bool>("automaticRecoveryEnabled");
    state.knownIdentities = reader.get<std::vector<KnownDisplayIdentity>>("knownIdentities");
    state.arrangements = reader.get<std::vector<SavedDisplayArrangement>>("arrangements");
    state.projectDefaults = reader.get<std::vector<ProjectDisplayDefaults>>("projectDefaults");
    state.workingPlacements = reader.get<std::vector<WorkingWindowDisplayPlacement>>("workingPlacements");
    state.recoveryStates = reader.get<std::vector<WindowDisplayRecoveryState>>("recoveryStates");
}

}  // namespace quorvane
