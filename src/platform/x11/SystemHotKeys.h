#pragma once

#include "platform/HotKeyGrabbing.h"
#include "platform/x11/X11Keyboard.h"

namespace quorvane {

// Hot keys as key grabs on the root window of the X server, one per lock variant (none, Caps Lock,
// Num Lock, both), so that a chord fires whatever the locks are.
class SystemHotKeys final : public HotKeyGrabbing {
public:
    explicit SystemHotKeys(X11Keyboard& keyboard) : keyboard_(keyboard) {}

    std::int32_t start(PressHandler onPress) override { return keyboard_.start(std::move(onPress)); }
    std::optional<HotKeyGrabFailure> grab(std::uint32_t id, std::uint32_t keyCode,
                                          std::uint8_t modifiers) override {
        return keyboard_.grab(id, keyCode, modifiers);
    }
    std::int32_t ungrab(std::uint32_t id) override { return keyboard_.ungrab(id); }
    void setLossHandler(LossHandler onLoss) override { keyboard_.setLossHandler(std::move(onLoss)); }

private:
    X11Keyboard& keyboard_;
};

}  // namespace quorvane
