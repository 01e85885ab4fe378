/*
 * Turns a recovery state into its user-facing sentence, appending the stored message for a
 * failure.
 */
#include "recovery/WorkspaceRecoveryState.h"

namespace quorvane {

std::string WorkspaceRecoveryState::label() const {
    switch (kind) {
        case Kind::loading:
            return "Loading saved workspace";
        case Kind::waitingForPermission:
            return "Waiting for a window manager";
        case Kind::matching:
            return "Matching saved windows";
        case Kind::restoring:
            return "Restoring workspace";
        case Kind::ready:
            return "Workspace ready";
        // Leaving the switch here lets the final return cover this case and gives every path a
        // value.
        case Kind::failed:
            break;
    }
    return "Recovery failed: " + message;
}

}  // namespace quorvane
