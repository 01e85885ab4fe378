#pragma once

#include <cstdint>

namespace quorvane {

// Orders one of the program's overlay windows directly above or below another application's window. The
// desktop has no window levels: an overlay is placed among the other windows as their sibling.
class OverlayStacking {
public:
    virtual ~OverlayStacking() = default;

    // Main thread. `overlay` is our overlay's native window; `relativeTo` is the other window's number
    // (as the window list reports it). A window that has gone is ignored: nothing changes.
    virtual void restack(std::uint64_t overlay, std::uint32_t relativeTo, bool above) = 0;
};

}  // namespace quorvane
