/*
 * Fills in the fixed wording of the two notices, where the update one takes its version and its
 * button's enabled state from the caller.
 */
#include "ui/models/BoardNotice.h"

namespace quorvane {

BoardNotice updateAvailableNotice(const AppVersion& release, bool canCheck) {
    // The values fill the fields by position: swapping two neighbouring strings still compiles and
    // shows the wrong text.
    return {BoardNotice::Kind::updateAvailable,
            "arrow.down.circle",
            "Quorvane " + release.version + " is available",
            "Review what\u2019s new and install when you\u2019re ready.",
            "View Update\u2026",
            "Review the update and release notes",
            canCheck,
            "Hide until Quorvane restarts"};
}

BoardNotice crashReportNotice() {
    return {BoardNotice::Kind::crashReport,
            "exclamationmark.triangle",
            "Quorvane quit unexpectedly",
            "Send a crash report so it can be fixed. You can read it before sending.",
            "Review Report\u2026",
            "Open the crash report as feedback you can edit and send",
            true,
            "Don\u2019t send"};
}

}  // namespace quorvane
