#pragma once

#include <cstdint>
#include <vector>

#include "async/Task.h"
#include "platform/Expected.h"
#include "platform/Geometry.h"

namespace quorvane {

// A captured image held in memory only: `width` × `height` premultiplied ARGB pixels, row by row. Images
// are never written, logged or sent.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::size_t byteCount() const { return pixels.size() * sizeof(std::uint32_t); }

    friend bool operator==(const WindowImage&, const WindowImage&) = default;
};

// One window that can be captured, as the window server reports it now.
struct CapturableWindow {
    std::uint32_t number = 0;
    std::int32_t processIdentifier = 0;
    int layer = 0;
    bool isOnScreen = true;
    Rect frame;  // the outer frame, global top-left coordinates

    friend bool operator==(const CapturableWindow&, const CapturableWindow&) = default;
};

// What can be captured now: the windows, and the display frames (global top-left) in display order.
struct CapturableContent {
    std::vector<CapturableWindow> windows;
    std::vector<Rect> displays;

    friend bool operator==(const CapturableContent&, const CapturableContent&) = default;
};

enum class WindowImageCaptureError {
    unavailable,  // nothing to capture with (no compositing manager)
    failed,       // the server refused or the window went away
    timedOut,     // the backend's own deadline passed
};

// Captures images of other applications' windows and of what lies behind them. Every request runs off the
// main thread and resumes its caller on the main executor; each may fail on its own.
class WindowImageCapturing {
public:
    virtual ~WindowImageCapturing() = default;

    // Whether images can be read whole now; nothing can be requested (any thread).
    virtual bool hasCaptureAccess() = 0;
    // The largest scale of the displays (pixels per point).
    virtual double backingScale() = 0;
    virtual Task<Expected<CapturableContent, WindowImageCaptureError>> capturableContent() = 0;
    // `region` (global top-left, inside one display) as it looks without the windows `excluded`, scaled to
    // `pixelWidth` × `pixelHeight`.
    virtual Task<Expected<WindowImage, WindowImageCaptureError>> captureBackground(
        Rect region, std::vector<std::uint32_t> excluded, int pixelWidth, int pixelHeight) = 0;
    // The window's whole outer frame, scaled to `pixelWidth` × `pixelHeight`.
    virtual Task<Expected<WindowImage, WindowImageCaptureError>> captureWindow(std::uint32_t number,
                                                                               int pixelWidth,
                                                                               int pixelHeight) = 0;
};

}  // namespace quorvane
