/*
 * Turns a recovery status into its user-facing sentence with one switch over the kind; only a
 * launch failure adds data, its domain and code, passed through diagnosticErrorText.
 */
#include "model/ApplicationRecoveryStatus.h"

#include "model/DiagnosticTexts.h"

namespace quorvane {

std::string message(const ApplicationRecoveryStatus& status) {
    switch (status.kind) {
        case ApplicationRecoveryStatus::Kind::waiting:
            return "Waiting for application windows, up to 10 seconds.";
        case ApplicationRecoveryStatus::Kind::timedOut:
            return "Recovery timed out after 10 seconds. Records remain pending; later window events can "
                   "still recover them.";
        case ApplicationRecoveryStatus::Kind::notRunning:
            return "Application is not running. Retry recovery to launch it.";
        case ApplicationRecoveryStatus::Kind::launchFailed:
            return "Application launch failed: " + diagnosticErrorText({status.domain, status.code}) +
                   ". Check that the application is installed and can be opened.";
    }
    // Reached only when kind holds a value outside the enumerators, since each case returns; the
    // text is then empty.
    return {};
}

}  // namespace quorvane
