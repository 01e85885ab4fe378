/*
 * Builds numbered window descriptors from an index alone, so a benchmark gets the same list on
 * each run without a desktop behind it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "model/WindowDescriptor.h"

namespace quorvane::bench {

// The index-th of many ordinary windows spread over 40 applications, each movable and resizable.
inline WindowDescriptor benchmarkWindow(std::uint64_t index) {
    WindowDescriptor window;
    // The process and the application names repeat every 40 indexes while the window number does
    // not, so ids stay distinct: index 45 gives process 105, window number 46 and "App 5".
    window.id = {static_cast<std::int32_t>(100 + index % 40), index + 1};
    window.processIdentifier = window.id.processIdentifier;
    window.bundleIdentifier = "com.example.app" + std::to_string(index % 40);
    window.hasPersistentBundleIdentifier = true;
    window.applicationName = "App " + std::to_string(index % 40);
    window.title = "Document " + std::to_string(index);
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    // The left edge cycles through 50 positions, 0 to 490: index 45 lands at 450 and index 50 is
    // back at 0.
    window.frame = Rect(static_cast<double>(index % 50) * 10, 40, 800, 600);
    window.visibility = WindowVisibility::visibleCandidate;
    window.fullScreen = WindowBooleanState::known(false);
    window.movable = WindowBooleanState::known(true);
    window.resizable = WindowBooleanState::known(true);
    return window;
}

}  // namespace quorvane::bench
