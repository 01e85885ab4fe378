/*
 * Maps a refused display control to the sentence shown to the user. The views point at string
 * literals, so they stay valid for the whole run.
 */
#include "workspace/DisplayControlsError.h"

namespace quorvane {

std::string_view message(DisplayControlsError error) {
    switch (error) {
        case DisplayControlsError::unavailable:
            return "Display controls are paused during startup, permission loss, settling, another "
                   "operation, "
                   "or shutdown.";
        case DisplayControlsError::staleTopology:
            return "The display setup changed. No stale destination was applied. Review the current displays "
                   "and retry.";
        case DisplayControlsError::noMatchingArrangement:
            return "This arrangement requires its exact saved display setup. Connect or resolve the missing "
                   "displays first.";
        case DisplayControlsError::partialRecovery:
            return "Restore was skipped or only partially applied. Review layout results and recovery save "
                   "status; saved intent is retained.";
    }
    // Reached only by a value outside the four enumerators. Without a default case, a compiler can
    // warn when a new enumerator has no text.
    return {};
}

}  // namespace quorvane
