/*
 * Derives the buttons, menu and display list of a window's proof cell purely from the window and
 * the flags it is given.
 */
#include "ui/models/WindowProofCell.h"

#include "display/DisplayIdentityLabel.h"
#include "ui/models/WindowTableRow.h"

namespace quorvane {

WindowProofCell windowProofCell(const WindowDescriptor& window, const WindowProofInputs& inputs) {
    WindowProofCell cell;
    cell.showsBusyIndicator = inputs.isBusy;
    const bool admitted = inputs.trusted && !inputs.isBusy && !inputs.compatibilityRunning;
    // A running switch is tested for the proofs only; the menu has its own further conditions.
    cell.proofsEnabled = admitted && !inputs.isSwitching;
    cell.menuEnabled = admitted && inputs.hasDisplays && inputs.isReadyForEdits &&
                       inputs.isDisplayArrangementEditable && inputs.hasProject;
    cell.menuAccessibleLabel =
        "Intended display for " + window.applicationName + ", " + windowRowTitle(window);
    if (inputs.settledSnapshot)
        for (const TopologyDisplay& display : inputs.settledSnapshot->signature.drawableDisplays()) {
            const std::optional<DisplayIdentityID> identity = display.identity.identityID();
            // A display without a resolved identity stays listed under its runtime id, but
            // disabled. Without a settled snapshot the list is empty.
            cell.displays.push_back(
                {display.probe.runtimeID,
                 identity ? displayIdentityLabel(*identity, inputs.settledSnapshot) : "Unresolved display",
                 identity.has_value()});
        }
    return cell;
}

}  // namespace quorvane
