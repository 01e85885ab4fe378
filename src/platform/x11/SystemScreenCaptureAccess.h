#pragma once

#include <memory>

#include "platform/ScreenCaptureAccessChecking.h"

namespace quorvane {

class X11DesktopState;

// Capture access on X11: a compositing manager owns the screen's _NET_WM_CM_S<n> selection.
class SystemScreenCaptureAccess final : public ScreenCaptureAccessChecking {
public:
    explicit SystemScreenCaptureAccess(std::shared_ptr<X11DesktopState> state);

    // False when the server does not answer in time.
    bool preflight() override;

private:
    std::shared_ptr<X11DesktopState> state_;
};

}  // namespace quorvane
