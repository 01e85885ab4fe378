#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/TimerScheduling.h"
#include "platform/WindowImageCapturing.h"

namespace quorvane {

// Capture a test scripts: the content it lists, solid-coloured images of the requested size, and per
// kind of request a delay (on the test's timers), a hang (never answers) or a failure.
class SimWindowImages final : public WindowImageCapturing {
public:
    explicit SimWindowImages(TimerScheduling& timers) : timers_(timers) {}

    struct Script {
        Duration delay{};
        bool hangs = false;
        bool fails = false;
    };

    bool hasCaptureAccess() override { return hasAccess; }
    double backingScale() override { return scale; }
    Task<Expected<CapturableContent, WindowImageCaptureError>> capturableContent() override;
    Task<Expected<WindowImage, WindowImageCaptureError>> captureBackground(
        Rect region, std::vector<std::uint32_t> excluded, int pixelWidth, int pixelHeight) override;
    Task<Expected<WindowImage, WindowImageCaptureError>> captureWindow(std::uint32_t number, int pixelWidth,
                                                                       int pixelHeight) override;

    // A solid image: the background's colour, or the window's number as its colour.
    static WindowImage solid(int width, int height, std::uint32_t colour);
    static constexpr std::uint32_t backgroundColour = 0xFF202020;

    bool hasAccess = true;
    double scale = 1;
    CapturableContent content;
    Script enumeration;
    Script backgrounds;
    Script windows;
    // Every request in order: "content", "background", "window <number>".
    std::vector<std::string> requests;
    std::vector<std::vector<std::uint32_t>> exclusions;

private:
    Task<bool> play(const Script& script);

    TimerScheduling& timers_;
};

}  // namespace quorvane
