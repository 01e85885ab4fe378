#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "display/DisplayTopology.h"
#include "layout/WindowLayoutDrag.h"
#include "model/WindowDescriptor.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"

// Small builders for the board's models: displays, windows and a tiled layout drag.
namespace quorvane::testing {

inline WindowIdentifier windowNumber(std::int32_t n) {
    return {n, static_cast<std::uint64_t>(n) * 10};
}

inline WindowDescriptor window(std::int32_t n, std::optional<Rect> frame, std::string app = "Editor",
                               std::optional<std::string> title = std::nullopt) {
    WindowDescriptor descriptor;
    descriptor.id = windowNumber(n);
    descriptor.processIdentifier = n;
    descriptor.bundleIdentifier = "org.example." + app;
    descriptor.applicationName = app;
    descriptor.title = title;
    descriptor.frame = frame;
    return descriptor;
}

inline WindowRecordID recordNumber(std::uint32_t n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012u", n);
    return WindowRecordID{*Uuid::parse(text)};
}

// A resolved display whose visible frame is its frame less a 25-point panel at the top.
inline TopologyDisplay display(std::uint32_t runtimeID, Rect frame, std::string name = {},
                               bool builtIn = false) {
    TopologyDisplay result;
    result.probe.runtimeID = runtimeID;
    result.probe.name = name.empty() ? "Display " + std::to_string(runtimeID) : name;
    result.probe.evidence.isBuiltIn = builtIn;
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012u", 0x1000u + runtimeID);
    result.identity = DisplayIdentityResolution::resolved(DisplayIdentityID{*Uuid::parse(text)});
    result.frame = frame;
    result.visibleFrame = Rect(frame.origin.x, frame.origin.y + 25, frame.size.width, frame.size.height - 25);
    return result;
}

// A tiled layout of two windows side by side on one display: window 1 left (0–500), window 2 right
// (500–1000), both 0–800 high; window 1 is dragged from (250, 400).
inline WindowLayoutDrag sideBySideDrag() {
    WindowLayoutDrag drag;
    const LayoutPlacement left{recordNumber(1), windowNumber(1), Rect(0, 0, 500, 800)};
    const LayoutPlacement right{recordNumber(2), windowNumber(2), Rect(500, 0, 500, 800)};
    drag.source = left;
    drag.display.display.id = 1;
    drag.display.placements = {left, right};
    drag.displayPlans = {drag.display};
    drag.startPoint = {250, 400};
    drag.initialFrames = {{windowNumber(1), left.frame}, {windowNumber(2), right.frame}};
    drag.targetOrder = {windowNumber(2)};
    return drag;
}

}  // namespace quorvane::testing
