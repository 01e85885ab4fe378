/*
 * Commits window moves within the active project's layout, together with the working display
 * placements that go with them. commitWindowSwap serves the freeform preset, applyTiledMove the
 * others. Each edits a copy of displayState_, validates it as a whole and stores it only after the
 * checks have passed. To make a tiled move reversible, take tiledLayoutMoveCheckpoint before it
 * and hand the result to restoreTiledLayoutMoveCheckpoint with the layout to return to.
 */
#include <algorithm>

#include "model/DisplayPlacementGeometry.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"

namespace quorvane {

using namespace store_geometry;

namespace {

WorkspaceValidationError tiledMoveFailure(WorkspaceValidationError::Kind kind) {
    return WorkspaceValidationError{kind};
}

// Order is ignored: [A, B, C] matches [C, A, B], while [A, B] against [A, B, C] already fails on
// size.
bool sameMembers(const std::vector<WindowRecordID>& first, const std::vector<WindowRecordID>& second) {
    if (first.size() != second.size()) return false;
    const std::unordered_set<WindowRecordID> a(first.begin(), first.end());
    const std::unordered_set<WindowRecordID> b(second.begin(), second.end());
    return a == b;
}

// The explicit working placement of `record` on `display`, or the failure of its usable frame.
Expected<WorkingWindowDisplayPlacement, WorkspaceValidationError> explicitPlacement(
    const WindowRecordID& record, const ProjectID& project, const TopologyDisplay& display,
    const DisplayTopologyKey& key, const CodableFrame& desired, const std::optional<Uuid>& arrangementID) {
    // The display must have a visible frame and an identity, as those returned by placeableDisplay
    // do; both are dereferenced here without a check.
    const CodableFrame usable = codableFrameOf(*display.visibleFrame);
    if (!usable.validatedRect())
        return Unexpected{tiledMoveFailure(WorkspaceValidationError::Kind::invalidFrame)};
    // The placement keeps the position as a fraction of the free room as well as the frame itself.
    // With a usable area from x 0, 1000 wide, and a desired frame at x 150, 400 wide, the
    // horizontal fraction is 150 / 600 = 0.25.
    return WorkingWindowDisplayPlacement{record,
                                         project,
                                         {key,
                                          makePlacement(*display.identity.identityID(), usable, desired,
                                                        WindowDisplayPlacement::Provenance::explicit_),
                                          arrangementID}};
}

// The first drawable display with the platform number, when it is identified and has a usable area.
const TopologyDisplay* placeableDisplay(const std::vector<TopologyDisplay>& drawable, std::uint32_t number) {
    const auto found = std::ranges::find_if(
        drawable, [&](const TopologyDisplay& display) { return display.probe.runtimeID == number; });
    if (found == drawable.end() || !found->identity.identityID() || !found->visibleFrame) return nullptr;
    // Points into `drawable`, so the caller must keep that vector alive and unchanged while it
    // uses the result.
    return &*found;
}

}  // namespace

// Checks a proposed state against the current records and projects without touching displayState_,
// so callers can still back out.
std::optional<WorkspaceValidationError> ProjectStore::validateDisplayStateCopy(
    const DisplayWorkspaceState& state) const {
    std::vector<PersistedWindowRecord> records;
    records.reserve(recordsByID_.get().size());
    for (const auto& [id, stored] : recordsByID_.get()) records.push_back(stored);
    // Sorting keeps the validation input independent of the order in which the map yields its
    // records.
    sortRecordsByID(records);
    std::unordered_set<ProjectID> projects;
    for (const auto& project : projects_.get()) projects.insert(project.id);
    return state.validate(records, projects);
}

// The gate for both applying and restoring a tiled move. The layout must be the active project's
// and not freeform, the record must belong to that project, and the members must be the current
// ones: a move may reorder them but not add or drop any. Returns nullopt when the move may go on.
std::optional<WorkspaceValidationError> ProjectStore::checkTiledMove(
    const ProjectLayoutConfiguration& configuration, const WindowRecordID& record) const {
    const auto invalid = tiledMoveFailure(WorkspaceValidationError::Kind::invalidLayoutConfiguration);
    if (configuration.preset == LayoutPreset::freeform || configuration.projectID != activeProjectID_.get())
        return invalid;
    const auto stored = this->record(record);
    if (!stored || stored->membership != WindowMembership::project(activeProjectID_.get())) return invalid;
    const auto& layouts = projectLayouts_.get();
    const auto current = std::ranges::find_if(
        layouts, [&](const auto& layout) { return layout.projectID == activeProjectID_.get(); });
    if (current == layouts.end() || !sameMembers(configuration.memberOrder, current->memberOrder))
        return invalid;
    return configuration.validate();
}

// Puts two windows at new frames in a freeform layout. Every check that can refuse comes before
// the first write, so an error leaves the layout, the display state and the records as they were.
std::optional<WorkspaceValidationError> ProjectStore::commitWindowSwap(
    const ProjectLayoutConfiguration& configuration, const std::map<WindowRecordID, CodableFrame>& frames,
    const std::map<WindowRecordID, std::uint32_t>& displays) {
    const auto invalid = tiledMoveFailure(WorkspaceValidationError::Kind::invalidLayoutConfiguration);
    const ProjectID& active = activeProjectID_.get();
    if (configuration.preset != LayoutPreset::freeform || configuration.projectID != active ||
        frames.size() != 2)
        return invalid;
    for (const auto& [record, frame] : frames) {
        const auto stored = this->record(record);
        if (!stored || stored->membership != WindowMembership::project(active)) return invalid;
    }
    // Equal sizes plus each framed record being present make the two key sets the same, so
    // displays.at(record) below cannot throw.
    const bool sameRecords =
        displays.size() == frames.size() &&
        std::ranges::all_of(frames, [&](const auto& entry) { return displays.contains(entry.first); });
    if (!sameRecords) return invalid;
    const auto& layouts = projectLayouts_.get();
    const auto current =
        std::ranges::find_if(layouts, [&](const auto& layout) { return layout.projectID == active; });
    if (current == layouts.end() || !sameMembers(configuration.memberOrder, current->memberOrder))
        return invalid;
    if (auto error = configuration.validate()) return error;
    for (const auto& [record, frame] : frames) {
        if (!frame.validatedRect()) return tiledMoveFailure(WorkspaceValidationError::Kind::invalidFrame);
    }

    // Both placements are built on this copy; if the second window's display fails, the first
    // one's change is dropped with it.
    DisplayWorkspaceState state = displayState_.get();
    // Without a capture key there is no topology to file placements under; the swap then lives
    // only in the layout and the records' freeform frames.
    if (const auto key = captureKey()) {
        const auto drawable = drawableDisplays(displayCaptureTopology_.get()->signature.displays);
        for (const auto& [record, frame] : frames) {
            const TopologyDisplay* display = placeableDisplay(drawable, displays.at(record));
            if (display == nullptr)
                return tiledMoveFailure(WorkspaceValidationError::Kind::invalidDisplayPlacement);
            auto placement = explicitPlacement(record, active, *display, *key, frame, std::nullopt);
            if (!placement) return placement.error();
            // Removing before adding leaves one working placement for the record on this topology.
            // Those for other topologies stay.
            removeWorkingPlacements(state.workingPlacements, record, *key);
            state.workingPlacements.push_back(std::move(placement).value());
        }
    }
    if (auto error = validateDisplayStateCopy(state)) return error;

    // An index is needed because `current` is an iterator into the read-only view, while the edit
    // gets the container through modify.
    const auto index = static_cast<std::size_t>(current - layouts.begin());
    projectLayouts_.modify([&](auto& edited) { edited[index] = configuration; });
    displayState_.set(std::move(state));
    RecordSet swapped;
    for (const auto& [record, frame] : frames) {
        // The frame goes into the record too, whether or not a placement was made for it above.
        editRecord(record, [&](PersistedWindowRecord& stored) { stored.freeformFrame = frame; });
        swapped.insert(record);
    }
    markFreeformRestorationPending(swapped);
    checkInvariants();
    return std::nullopt;
}

// Stores the reordered layout and, when a capture key exists, moves the record's working placement
// to the target display. The placement keeps the window's saved size where there is one, not the
// size of its tile.
std::optional<ProjectStoreEditError> ProjectStore::applyTiledMove(
    const ProjectLayoutConfiguration& configuration, const WindowRecordID& record, std::uint32_t display,
    const Rect& targetFrame) {
    if (auto error = checkTiledMove(configuration, record)) return *error;
    const CodableFrame target = codableFrameOf(targetFrame);
    if (!target.validatedRect()) return tiledMoveFailure(WorkspaceValidationError::Kind::invalidFrame);

    DisplayWorkspaceState state = displayState_.get();
    if (const auto key = captureKey()) {
        const auto drawable = drawableDisplays(displayCaptureTopology_.get()->signature.displays);
        const TopologyDisplay* targetDisplay = placeableDisplay(drawable, display);
        if (targetDisplay == nullptr)
            return tiledMoveFailure(WorkspaceValidationError::Kind::invalidDisplayPlacement);
        const auto existing = std::ranges::find_if(state.workingPlacements, [&](const auto& working) {
            return working.recordID == record && working.checkpoint.topology == *key;
        });
        std::optional<DisplayPlacementCheckpoint> checkpoint;
        if (existing != state.workingPlacements.end()) checkpoint = existing->checkpoint;
        std::optional<CodableFrame> desired;
        // An earlier placement on this topology is carried over: the geometry helper supplies the
        // origin on the target display, and the saved width and height are kept. A saved 800 by
        // 600 frame placed at (1920, 40) becomes (1920, 40, 800, 600), whatever size the helper
        // returned.
        if (checkpoint) {
            const auto placed = DisplayPlacementGeometry::placeSavedFrame(
                checkpoint->placement, targetDisplay->identity.identityID(), std::nullopt,
                *targetDisplay->visibleFrame);
            if (placed) {
                desired =
                    CodableFrame{placed->origin.x, placed->origin.y, checkpoint->placement.desiredFrame.width,
                                 checkpoint->placement.desiredFrame.height};
            }
        }
        // With nothing to carry over, the tile's origin is combined with the record's freeform
        // size. A target of (100, 50, 640, 900) and a freeform size of 800 by 600 give (100, 50,
        // 800, 600); without a freeform frame the target is used whole.
        if (!desired) {
            const auto freeform = this->record(record)->freeformFrame;
            desired = CodableFrame{target.x, target.y, freeform ? freeform->width : target.width,
                                   freeform ? freeform->height : target.height};
        }
        if (!desired->validatedRect()) return tiledMoveFailure(WorkspaceValidationError::Kind::invalidFrame);
        // Keeping the arrangement of the old checkpoint means the move changes where the window
        // goes, not which arrangement the placement belongs to.
        auto placement = explicitPlacement(record, activeProjectID_.get(), *targetDisplay, *key, *desired,
                                           checkpoint ? checkpoint->arrangementID : std::nullopt);
        if (!placement) return placement.error();
        removeWorkingPlacements(state.workingPlacements, record, *key);
        state.workingPlacements.push_back(std::move(placement).value());
    }
    if (auto error = validateDisplayStateCopy(state)) return *error;
    // The layout update can still refuse, so it comes before displayState_.set; the other way
    // round, a refusal would leave a placement stored for a move that did not happen.
    if (auto error = updateProjectLayout(configuration)) return error;
    displayState_.set(std::move(state));
    checkInvariants();
    return std::nullopt;
}

// An empty snapshot means there was no capture key. A topology without a placement means the
// record had none there, which a restore reproduces by removing whatever has been added since.
TiledLayoutMoveCheckpointSnapshot ProjectStore::tiledLayoutMoveCheckpoint(
    const WindowRecordID& record) const {
    const auto key = captureKey();
    if (!key) return {};
    TiledLayoutMoveCheckpointSnapshot checkpoint{key, std::nullopt, std::nullopt};
    const auto& working = displayState_.get().workingPlacements;
    for (std::size_t i = 0; i < working.size(); ++i) {
        if (working[i].recordID == record && working[i].checkpoint.topology == *key) {
            checkpoint.placement = working[i];
            // The position is kept as well, so that a restore can bring back the order of the list
            // and not just its contents.
            checkpoint.index = static_cast<std::int64_t>(i);
            break;
        }
    }
    return checkpoint;
}

// Puts back the layout and, if the snapshot has a topology, the record's placement on it. A
// snapshot without a topology restores the layout alone.
std::optional<ProjectStoreEditError> ProjectStore::restoreTiledLayoutMoveCheckpoint(
    const ProjectLayoutConfiguration& configuration, const WindowRecordID& record,
    const TiledLayoutMoveCheckpointSnapshot& checkpoint) {
    if (auto error = checkTiledMove(configuration, record)) return *error;
    DisplayWorkspaceState state = displayState_.get();
    if (checkpoint.topology) {
        // The snapshot must describe this record, the active project and its own topology;
        // otherwise the insertion below would bring in a placement that the removal does not
        // cover.
        if (const auto& placement = checkpoint.placement) {
            if (placement->recordID != record || placement->projectID != activeProjectID_.get() ||
                placement->checkpoint.topology != *checkpoint.topology)
                return tiledMoveFailure(WorkspaceValidationError::Kind::invalidDisplayPlacement);
        }
        removeWorkingPlacements(state.workingPlacements, record, *checkpoint.topology);
        if (checkpoint.placement) {
            auto& list = state.workingPlacements;
            // The list may have changed since the snapshot, so the index is clamped: 5 in a list
            // of 3 becomes 3, which appends, and -1 becomes 0. With no index the placement goes to
            // the end.
            const std::size_t position =
                checkpoint.index
                    ? std::min(static_cast<std::size_t>(std::max<std::int64_t>(*checkpoint.index, 0)),
                               list.size())
                    : list.size();
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), *checkpoint.placement);
        }
    }
    if (auto error = validateDisplayStateCopy(state)) return *error;
    // As in applyTiledMove, the step that can fail runs before the display state is replaced.
    if (auto error = updateProjectLayout(configuration)) return error;
    displayState_.set(std::move(state));
    checkInvariants();
    return std::nullopt;
}

}  // namespace quorvane
