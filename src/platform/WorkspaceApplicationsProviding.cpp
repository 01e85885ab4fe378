/*
 * Turns a launch error into a fixed English sentence; the texts are string literals, so the
 * returned view stays valid.
 */
#include "platform/WorkspaceApplicationsProviding.h"

namespace quorvane {

std::string_view message(LaunchError error) {
    switch (error) {
        case LaunchError::invalidIdentifier:
            return "The application identifier is not valid.";
        case LaunchError::applicationNotFound:
            return "The application is not installed or cannot be found.";
        case LaunchError::launchFailed:
            return "The application could not be started.";
    }
    // Reached only for a value outside the enumerators.
    return "The application could not be started.";
}

}  // namespace quorvane
