#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/Hashing.h"
#include "platform/Geometry.h"
#include "platform/ScreenListing.h"

namespace quorvane {

// One connected screen as the views and the layout read it, a snapshot taken when it was made. Frames are
// in the platform's bottom-left space (origin at the primary screen's bottom-left corner, y growing
// upwards). No identity and no flipped frames: where those matter, `TopologyDisplay` is used instead.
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

template <>
struct std::hash<quorvane::DisplayDescriptor> {
    std::size_t operator()(const quorvane::DisplayDescriptor& display) const noexcept {
        std::size_t seed = 0;
        quorvane::hashCombine(seed, display.id);
        quorvane::hashCombine(seed, display.name);
        for (const auto* rect : {&display.frame, &display.visibleFrame}) {
            quorvane::hashCombine(seed, rect->origin.x);
            quorvane::hashCombine(seed, rect->origin.y);
            quorvane::hashCombine(seed, rect->size.width);
            quorvane::hashCombine(seed, rect->size.height);
        }
        // std::hash<double> hashes 0 and -0 alike, as equality treats them.
        quorvane::hashCombine(seed, display.backingScaleFactor);
        return seed;
    }
};
