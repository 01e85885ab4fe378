#pragma once

#include <memory>

#include "platform/OverlayStacking.h"

namespace quorvane {

class X11DesktopState;

// Restacks an override-redirect overlay as a sibling of the root's child that holds the other window
// (its window manager frame, or the window itself when unmanaged). The desktop has no window levels.
class SystemOverlayStacking final : public OverlayStacking {
public:
    explicit SystemOverlayStacking(std::shared_ptr<X11DesktopState> state);

    void restack(std::uint64_t overlay, std::uint32_t relativeTo, bool above) override;

private:
    std::shared_ptr<X11DesktopState> state_;
};

}  // namespace quorvane
