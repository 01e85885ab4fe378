#pragma once

namespace quorvane {

// Whether images of other applications' windows can be captured now. Nothing can be requested: on X11 it
// takes a running compositing manager, without which the covered parts of a window read back black.
class ScreenCaptureAccessChecking {
public:
    virtual ~ScreenCaptureAccessChecking() = default;

    // Any thread; asks the platform each time.
    virtual bool preflight() = 0;
};

}  // namespace quorvane
