#pragma once

#include <cstdint>
#include <vector>

#include "platform/DesktopReadError.h"
#include "platform/Geometry.h"

namespace quorvane {

// One on-screen window as the window server sees it.
struct WindowListEntry {
    std::uint32_t number = 0;
    std::int32_t processIdentifier = 0;
    int layer = 0;     // the window's stacking layer; ordinary windows are 0
    Rect bounds{};     // global top-left coordinates
    double alpha = 1;  // 1 when the window declares none

    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

class WindowListReading {
public:
    virtual ~WindowListReading() = default;

    // The windows on screen now (the current desktop; minimised and hidden windows and the desktop
    // background left out), front to back; an error when the window server did not answer (which is not
    // "no window"). Any thread.
    virtual DesktopRead<std::vector<WindowListEntry>> onScreenWindows() = 0;

    // The layer of docks and panels; windows at or above it are not ordinary windows.
    virtual int dockLayer() const = 0;
};

}  // namespace quorvane
