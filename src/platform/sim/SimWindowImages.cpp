/*
 * Logs each capture request, waits as its script says, and then answers with a failure, the listed
 * content or a solid image. The three request methods share `play` for the waiting and the
 * verdict. The request is logged before the wait, so pending and failed ones appear in `requests`
 * too.
 */
#include "platform/sim/SimWindowImages.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace quorvane {
namespace {

// Long enough to outlast any deadline a test runs into.
constexpr Duration kHang = std::chrono::hours(24);

}  // namespace

// Returns whether the request succeeds. A hang overrides the delay, and a zero delay skips the
// timers altogether, so the request then finishes without the test advancing time.
Task<bool> SimWindowImages::play(const Script& script) {
    const Duration wait = script.hangs ? kHang : script.delay;
    if (wait > Duration::zero()) co_await timers_.sleep(wait);
    co_return !script.fails;
}

WindowImage SimWindowImages::solid(int width, int height, std::uint32_t colour) {
    WindowImage image{width, height, {}};
    // Negative sizes count as 0 and give no pixels, though `width` and `height` keep the values
    // passed in. Widening before the multiplication keeps large sizes from overflowing int.
    image.pixels.assign(
        static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), colour);
    return image;
}

Task<Expected<CapturableContent, WindowImageCaptureError>> SimWindowImages::capturableContent() {
    requests.emplace_back("content");
    // A copy fixes the script at the time of the request, so a test can change `enumeration` for
    // the next one while this waits. `content`, by contrast, is read after the wait.
    const Script script = enumeration;
    const bool answered = co_await play(script);
    if (!answered) co_return Unexpected(WindowImageCaptureError::failed);
    co_return content;
}

Task<Expected<WindowImage, WindowImageCaptureError>> SimWindowImages::captureBackground(
    Rect, std::vector<std::uint32_t> excluded, int pixelWidth, int pixelHeight) {
    requests.emplace_back("background");
    exclusions.push_back(std::move(excluded));
    const Script script = backgrounds;
    const bool answered = co_await play(script);
    if (!answered) co_return Unexpected(WindowImageCaptureError::failed);
    co_return solid(pixelWidth, pixelHeight, backgroundColour);
}

Task<Expected<WindowImage, WindowImageCaptureError>> SimWindowImages::captureWindow(std::uint32_t number,
                                                                                    int pixelWidth,
                                                                                    int pixelHeight) {
    requests.push_back("window " + std::to_string(number));
    const Script script = windows;
    const bool answered = co_await play(script);
    if (!answered) co_return Unexpected(WindowImageCaptureError::failed);
    // Window 5 gives 0xFF000005. Colours are distinct for numbers up to 0xFFFFFF; higher bits
    // vanish into the top byte, which is already full.
    co_return solid(pixelWidth, pixelHeight, 0xFF000000u | number);
}

}  // namespace quorvane
