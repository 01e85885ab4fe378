/*
 * Reads the position and size of a list of windows on a background pool and returns them keyed by
 * window identifier, passing a cancellation to the running loop through a shared flag.
 */
#include "windows/WindowFrameReading.h"

#include <atomic>
#include <memory>

#include "async/CancellationToken.h"
#include "async/OnBackground.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {

Task<WindowFrameTable> readWindowFrames(BackgroundPool& pool, AccessibilityClient& accessibility,
                                        std::vector<WindowDescriptor> windows) {
    // Named locals only: GCC 12 destroys lambda temporaries of a suspending expression twice.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    const CancellationToken token = co_await currentCancellationToken();
    const CancellationRegistration registration = token.onCancel([stopped] { stopped->store(true); });
    // The references point at this coroutine's parameters, which stay alive in its frame while it
    // is suspended below. The flag is checked between windows, so a read already under way is
    // finished.
    const auto read = [&accessibility, &windows, stopped] {
        WindowFrameTable frames;
        for (const WindowDescriptor& window : windows) {
            if (stopped->load()) break;
            const MultipleAttributeRead values = accessibility.copyAttributes(
                window.accessibilityElement.rawValue, {ax::attribute::position, ax::attribute::size});
            // The count is checked before indexing: both attributes must have come back.
            if (values.error != AXError::success || values.values.size() != 2) continue;
            const Point* position = values.values[0].get<Point>();
            const Size* size = values.values[1].get<Size>();
            if (position != nullptr && size != nullptr) frames.emplace(window.id, Rect(*position, *size));
        }
        return frames;
    };
    WindowFrameTable frames = co_await onBackground(pool, read);
    co_return frames;
}

}  // namespace quorvane
