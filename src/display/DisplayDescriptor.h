#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/ScreenListing.h"

namespace quorvane {

// One connected screen as the views and the layout read it. Frames are in the platform's bottom-left
// space (origin at the primary screen's bottom-left corner, y growing upwards).
struct DisplayDescriptor {
    // The screen's display number.
    std::uint32_t id = 0;
    std::string name;
    Rect frame;
    Rect visibleFrame;
    double backingScaleFactor = 1;

    // Absent for a screen without a display number.
    static std::optional<DisplayDescriptor> make(const PlatformScreen& screen) {
        if (!screen.number) return std::nullopt;
        return DisplayDescriptor{*screen.number, screen.name, screen.frame, screen.visibleFrame,
                                 screen.backingScale};
    }

    friend bool operator==(const DisplayDescriptor&, const DisplayDescriptor&) = default;
};

}  // namespace quorvane
