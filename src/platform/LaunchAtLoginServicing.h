#pragma once

#include <system_error>

#include "async/Task.h"

namespace quorvane {

// Whether the desktop starts the application when the user logs in. An autostart entry needs no
// approval, so there is no waiting state.
enum class LaunchAtLoginStatus {
    notRegistered,
    enabled,
};

// The application's login item. Main thread.
class LaunchAtLoginServicing {
public:
    virtual ~LaunchAtLoginServicing() = default;

    virtual LaunchAtLoginStatus status() const = 0;
    // Both answer the error of a failed change, or an empty code.
    virtual std::error_code registerItem() = 0;
    virtual Task<std::error_code> unregisterItem() = 0;
};

}  // namespace quorvane
