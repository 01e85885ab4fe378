/*
 * Plays an update framework by passing test input straight to the status and release handlers, if
 * set.
 */
#include "platform/sim/SimAppUpdater.h"

namespace quorvane {

std::error_code SimAppUpdater::start() {
    ++starts;
    if (startError) return startError;
    if (onStatus) onStatus(canCheck, std::nullopt);
    return {};
}

void SimAppUpdater::setCanCheck(bool value) {
    canCheck = value;
    // Before a successful start the flag is only stored; start() then reports the stored value.
    if (starts > 0 && !startError && onStatus) onStatus(canCheck, std::nullopt);
}

void SimAppUpdater::present(std::optional<AppVersion> release) {
    if (onRelease) onRelease(std::move(release));
}

void SimAppUpdater::fail(std::string message) {
    if (onStatus) onStatus(canCheck, std::move(message));
}

}  // namespace quorvane
