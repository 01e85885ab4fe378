#pragma once

#include <memory>

#include "platform/ScreenCaptureAccessChecking.h"
#include "platform/ScreenListing.h"
#include "platform/WindowImageCapturing.h"
#include "platform/WindowListReading.h"

namespace quorvane {

class X11DesktopState;

// Window images through the Composite extension. Only with a compositing manager (Composite 0.2 or later
// and an owner of _NET_WM_CM_S<screen>) does a window read back whole: without one, its covered parts read
// black, so capture access is denied then. A window's image is its redirected frame's pixmap; the
// background of a region is the other viewable top-levels painted back to front, over the desktop's root
// pixmap (_XROOTPMAP_ID) or a solid fill. Reads run on the background pool within the request deadline;
// images stay in memory.
class SystemWindowImages final : public WindowImageCapturing {
public:
    SystemWindowImages(std::shared_ptr<X11DesktopState> state, WindowListReading& windowList,
                       ScreenListing& screens, ScreenCaptureAccessChecking& compositing);

    bool hasCaptureAccess() override;
    double backingScale() override { return 1; }
    Task<Expected<CapturableContent, WindowImageCaptureError>> capturableContent() override;
    Task<Expected<WindowImage, WindowImageCaptureError>> captureBackground(
        Rect region, std::vector<std::uint32_t> excluded, int pixelWidth, int pixelHeight) override;
    Task<Expected<WindowImage, WindowImageCaptureError>> captureWindow(std::uint32_t number, int pixelWidth,
                                                                       int pixelHeight) override;

private:
    std::shared_ptr<X11DesktopState> state_;
    WindowListReading& windowList_;
    ScreenListing& screens_;
    ScreenCaptureAccessChecking& compositing_;
};

}  // namespace quorvane
