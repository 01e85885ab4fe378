#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace quorvane {

// One screen of the platform's screen list. Frames are in bottom-left space: the origin is the
// bottom-left corner of the primary screen and y grows upwards; one point is one pixel at scale 1.
struct PlatformScreen {
    // The screen's display number, the runtime ID of its display; absent when the platform gives none.
    std::optional<std::uint32_t> number;
    std::string name;
    Rect frame;
    // The frame less docks and panels.
    Rect visibleFrame;
    double backingScale = 1;
    // Frames per second; 60 when the platform does not say.
    double maximumRefreshRate = 60;

    friend bool operator==(const PlatformScreen&, const PlatformScreen&) = default;
};

// The screens the displays show now.
class ScreenListing {
public:
    virtual ~ScreenListing() = default;

    // Every screen, the primary one first. Main thread; cheap (the list is kept current by events).
    virtual std::vector<PlatformScreen> screens() = 0;
};

}  // namespace quorvane
