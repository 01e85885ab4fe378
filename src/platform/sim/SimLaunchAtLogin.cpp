/*
 * Counts each call, failed ones included, and changes `current` only when the scripted error is
 * empty.
 */
#include "platform/sim/SimLaunchAtLogin.h"

namespace quorvane {

std::error_code SimLaunchAtLogin::registerItem() {
    ++registerCalls;
    if (!registerError) current = LaunchAtLoginStatus::enabled;
    return registerError;
}

Task<std::error_code> SimLaunchAtLogin::unregisterItem() {
    ++unregisterCalls;
    // The error is read after this wait, so a test can still set it while the unregister is held.
    co_await unregisterReleased_.wait();
    if (!unregisterError) current = LaunchAtLoginStatus::notRegistered;
    co_return unregisterError;
}

}  // namespace quorvane
