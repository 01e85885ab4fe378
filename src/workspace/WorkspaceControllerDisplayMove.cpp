/*
 * Moves a window by recording where it should be and letting display recovery do the rest. The
 * target display and the window are checked against one settled snapshot, a centred frame is
 * worked out that fits the display, and the result is stored as a recovery state with an explicit
 * placement. That state is persisted before recovery runs, and for an inactive project it is only
 * stored. The helpers convert between rectangles and their stored form.
 */
#include <algorithm>

#include "displayrecovery/DisplayRecoveryController.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Sending one window to another display: the intent is saved first, then carried out by display
// recovery when the window's project is active.
namespace quorvane {

namespace {

WorkspaceValidationError invalidFrame() {
    WorkspaceValidationError error;
    error.kind = WorkspaceValidationError::Kind::invalidFrame;
    return error;
}

CodableFrame codable(const Rect& rect) {
    return CodableFrame{rect.minX(), rect.minY(), rect.size.width, rect.size.height};
}

// Where the window sits in the room the display leaves it; 0.5 when it fills that dimension.
double fraction(double desired, double usable, double usableLength, double desiredLength) {
    // With usable space starting at 100 and 1000 long, a window 400 long at 250 gives (250 - 100)
    // / (1000 - 400) = 0.25. The check on the divisor also avoids dividing by zero when both
    // lengths are equal.
    const double divisor = usableLength - desiredLength;
    return divisor > 0 ? (desired - usable) / divisor : 0.5;
}

}  // namespace

Task<WorkspaceController::OperationResult> WorkspaceController::moveWindowToDisplay(
    WindowDescriptor window, std::uint32_t displayID,
    std::optional<DisplayTopologySnapshot> expectedSnapshot) {
    // The arguments are copied into the body, which is moved into the operation and may run later.
    auto body = [this, window, displayID, expectedSnapshot]() -> Task<OperationResult> {
        // The snapshot is optional in the signature, but a move without one is refused as stale.
        if (!expectedSnapshot) co_return DisplayControlsError::staleTopology;
        if (const auto stale = requireSettledDisplaySetup(*expectedSnapshot)) co_return *stale;
        // The same conditions again, read once more: this settled snapshot is used from here on.
        const auto& settledNow = state_.settledDisplaySnapshot.get();
        if (!geometryWritesAdmitted() || state_.displayAdmissionPending.get() || !settledNow ||
            !settledNow->signature.issues.empty() || !settledNow->topologyKey ||
            settledNow->topologyKey->mode != DisplayTopologyKey::Mode::extended)
            co_return WorkspaceControllerError::recoveryUnavailable();
        // Copied because the state can be replaced during the awaits below, while the placement,
        // its key and the recovery must all refer to the same setup.
        const DisplayTopologySnapshot settled = *settledNow;

        const auto displays = settled.signature.drawableDisplays();
        const auto target = std::find_if(displays.begin(), displays.end(), [&](const auto& display) {
            return display.probe.runtimeID == displayID;
        });
        // The display is found by its runtime identifier, but the placement stores its identity,
        // so a display without one cannot be a target. Its visible frame is needed to place the
        // window.
        if (target == displays.end() || !target->identity.identityID() || !target->visibleFrame)
            co_return WorkspaceControllerError::recoveryUnavailable();

        const auto current = currentWindow(window);
        if (!current) co_return current.error();
        const WindowDescriptor& live = current.value();
        const auto recordID = projectStore_.recordID(live.id);
        const auto project = projectStore_.projectID(live.id);
        // The recovery state is keyed by record and project, and the size comes from the present
        // frame, so a window lacking any of these cannot be moved.
        if (!recordID || !project || !live.frame) co_return ProjectStoreError::unassignedWindow(live.id);
        // Already on the target display: success, with nothing stored and the window left where it
        // is.
        if (settled.signature.displayIDForFrame(live.frame) == displayID) co_return std::nullopt;

        const auto visible = codable(*target->visibleFrame).validatedRect();
        if (!visible) co_return invalidFrame();
        // The window keeps its size unless the display is too small. A 2000 by 700 window sent to
        // a display with 1440 by 800 usable becomes 1440 by 700; it is never enlarged.
        const double width = std::min(visible->size.width, live.frame->size.width);
        const double height = std::min(visible->size.height, live.frame->size.height);
        const auto desired =
            CodableFrame{visible->midX() - width / 2, visible->midY() - height / 2, width, height}
                .validatedRect();
        if (!desired) co_return invalidFrame();

        WindowDisplayPlacement placement;
        placement.intendedDisplayID = *target->identity.identityID();
        placement.sourceUsableFrame = codable(*visible);
        placement.desiredFrame = codable(*desired);
        // For a centred frame this comes to 0.5: an 800 wide window in 1600 from 0 sits at 400,
        // and 400 / 800 = 0.5.
        placement.horizontalFraction =
            fraction(desired->minX(), visible->minX(), visible->size.width, desired->size.width);
        placement.verticalFraction =
            fraction(desired->minY(), visible->minY(), visible->size.height, desired->size.height);
        placement.provenance = WindowDisplayPlacement::Provenance::explicit_;
        const DisplayPlacementCheckpoint checkpoint{*settled.topologyKey, placement, std::nullopt};
        const WorkingWindowDisplayPlacement working{*recordID, *project, checkpoint};
        // The earlier recovery state is discarded before the new one goes in, and an error from
        // either step stops the move before anything is persisted.
        if (const auto error = projectStore_.discardRecoveryState(working)) co_return *error;
        // The same checkpoint fills both places, so the two start out identical.
        const WindowDisplayRecoveryState recovery{*recordID, *project, checkpoint, checkpoint, std::nullopt};
        if (const auto error = projectStore_.upsertRecoveryState(recovery)) co_return *error;
        // If the intent cannot be saved, the window is not moved, so the screen does not run ahead
        // of what is stored.
        if (const auto error = co_await mutationController_.persistDisplayIntent()) co_return *error;

        // Recovery is given this one record. Its result is not checked, so the operation succeeds
        // once the intent is saved, even if the window could not be placed.
        if (projectStore_.activeProjectID().get() == *project)
            co_await applyDisplayRecovery(settled, false, LayoutApplicationIntent::reapply, {}, {}, *recordID,
                                          std::nullopt);
        co_return std::nullopt;
    };
    co_return co_await performWorkspaceOperation(std::move(body));
}

}  // namespace quorvane
