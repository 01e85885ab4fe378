#include "windows/WindowFrameSettler.h"

#include <algorithm>

#include "async/OnBackground.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"
#include "windows/WindowFrameReading.h"

namespace quorvane {

Task<std::vector<WindowDescriptor>> WindowFrameSettler::settled(
    std::vector<WindowDescriptor> windows, std::function<bool(const WindowDescriptor&)> awaited) {
    std::vector<WindowDescriptor> unsettled;
    for (const WindowDescriptor& window : windows)
        if (window.frame && awaited(window)) unsettled.push_back(window);
    const ContinuousInstant deadline = clock_.continuousNow() + std::max(limit_, interval_);
    for (bool first = true; !unsettled.empty(); first = false) {
        if (!first && clock_.continuousNow() + interval_ > deadline) break;
        // The first reading is taken however late its timer fires (a busy main thread): a window caught
        // moving is read at least once, never handed back with the frame it was caught at. The wake is
        // awaited in a statement of its own: GCC 12 mishandles a suspension inside a condition.
        const bool woke = co_await timers_.sleep(interval_);
        if (!woke || (!first && clock_.continuousNow() > deadline)) break;
        const WindowFrameTable frames = co_await readWindowFrames(pool_, accessibility_, unsettled);
        std::vector<WindowDescriptor> stillMoving;
        for (WindowDescriptor& window : unsettled) {
            const auto read = frames.find(window.id);
            // A window whose read failed is gone or unreadable: nothing more to wait for.
            if (read == frames.end() || read->second == *window.frame) continue;
            window.frame = read->second;
            stillMoving.push_back(window);
        }
        for (WindowDescriptor& window : windows) {
            const auto read = frames.find(window.id);
            if (read != frames.end()) window.frame = read->second;
        }
        unsettled = std::move(stillMoving);
    }
    co_return windows;
}

Task<void> WindowFrameSettler::endMaximizedStates(std::vector<WindowDescriptor> windows) {
    // Named locals only: GCC 12 destroys lambda temporaries of a suspending expression twice.
    const auto end = [this, &windows] {
        for (const WindowDescriptor& window : windows) {
            const AccessibilityElement& element = window.accessibilityElement.rawValue;
            const AttributeRead read = accessibility_.copyAttribute(element, ax::attribute::maximized);
            if (const bool* maximized = read.get<bool>(); maximized == nullptr || !*maximized) continue;
            const AXError error = accessibility_.setAttribute(element, ax::attribute::maximized, false);
            logging::windowing().debug(
                "End maximised state of %{public}s before the layout returned %{public}s",
                window.applicationName, statusText(code(error)));
        }
    };
    co_await onBackground(pool_, end);
}

}  // namespace quorvane
