#pragma once

#include <atomic>

#include "platform/ScreenCaptureAccessChecking.h"

namespace quorvane {

// Capture access as a test sets it; none at first.
class SimScreenCaptureAccess final : public ScreenCaptureAccessChecking {
public:
    bool preflight() override { return granted_.load(); }

    void setGranted(bool granted) { granted_ = granted; }

private:
    std::atomic<bool> granted_{false};
};

}  // namespace quorvane
