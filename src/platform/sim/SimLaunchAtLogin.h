#pragma once

#include <system_error>

#include "async/AsyncEvent.h"
#include "platform/LaunchAtLoginServicing.h"

namespace quorvane {

// A login item in memory. A successful register enables it and a successful unregister disables it;
// the errors to answer are set beforehand, and an unregister can be held until `releaseUnregister`.
class SimLaunchAtLogin final : public LaunchAtLoginServicing {
public:
    SimLaunchAtLogin() { unregisterReleased_.set(); }

    LaunchAtLoginStatus status() const override { return current; }
    std::error_code registerItem() override;
    Task<std::error_code> unregisterItem() override;

    void holdUnregister() { unregisterReleased_.reset(); }
    void releaseUnregister() { unregisterReleased_.set(); }

    LaunchAtLoginStatus current = LaunchAtLoginStatus::notRegistered;
    std::error_code registerError{};
    std::error_code unregisterError{};
    int registerCalls = 0;
    int unregisterCalls = 0;

private:
    AsyncEvent unregisterReleased_;
};

}  // namespace quorvane
