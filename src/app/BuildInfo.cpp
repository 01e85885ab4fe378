/*
 * Turns the build's optional entries into a version that always has text.
 */
#include "app/BuildInfo.h"

namespace quorvane {

AppVersion appVersionFromBuildInfo(const BuildInfo& info) {
    return AppVersion{info.shortVersion.value_or("Unknown"), info.version.value_or("Unknown")};
}

}  // namespace quorvane
