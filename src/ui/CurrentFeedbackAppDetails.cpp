/*
 * Combines the build's two version values and the operating system's version into one feedback
 * value.
 */
#include "ui/CurrentFeedbackAppDetails.h"

#include "app/BuildInfo.h"
#include "platform/linux/OperatingSystemVersion.h"

namespace quorvane {

FeedbackAppDetails currentFeedbackAppDetails() {
    const BuildInfo build = currentBuildInfo();
    return FeedbackAppDetails::make(build.shortVersion, build.version, currentOperatingSystemVersion());
}

}  // namespace quorvane
