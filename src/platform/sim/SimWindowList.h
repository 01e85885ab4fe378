#pragma once

#include <memory>

#include "platform/WindowListReading.h"

namespace quorvane {

class SimDesktopState;

// The simulated window server's on-screen list: windows of running, unhidden applications on the
// current desktop that are not minimised, higher layers first, then front to back.
class SimWindowList final : public WindowListReading {
public:
    static constexpr int dockLayerValue = 20;

    explicit SimWindowList(std::shared_ptr<SimDesktopState> state);

    DesktopRead<std::vector<WindowListEntry>> onScreenWindows() override;
    int dockLayer() const override { return dockLayerValue; }

private:
    std::shared_ptr<SimDesktopState> state_;
};

}  // namespace quorvane
