#pragma once

#include <memory>

#include "platform/WindowListReading.h"

namespace quorvane {

class X11DesktopState;

// The managed client windows that are viewable on the current desktop, front to back by the window
// manager's stacking order, numbered by their window ids, with their outer frames. Windows without
// _NET_WM_PID have process identifier 0.
class SystemWindowList final : public WindowListReading {
public:
    static constexpr int dockLayerValue = 20;

    explicit SystemWindowList(std::shared_ptr<X11DesktopState> state);

    DesktopRead<std::vector<WindowListEntry>> onScreenWindows() override;
    int dockLayer() const override { return dockLayerValue; }

private:
    std::shared_ptr<X11DesktopState> state_;
};

}  // namespace quorvane
