#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "platform/ChangeSubscribers.h"
#include "platform/KeyboardLayoutReading.h"

namespace quorvane {

// The layouts the simulated keyboard knows: a US and a German keyboard, as the X keymaps "us" and "de"
// type them (option, Alt, changes no character on either).
enum class SimLayout { us, german };

// The simulated desktop's keyboard layout: a keymap of one or more groups (layouts) and the current
// group. Changes are announced as jobs on the main executor. Thread safe.
class SimKeyboardLayout final : public KeyboardLayoutReading {
public:
    explicit SimKeyboardLayout(MainExecutor& executor);

    std::optional<std::string> keyText(std::uint32_t keyCode, bool shift, bool option) override;
    // X key codes as the server's evdev keymap numbers them; X modifier state bits: Shift 1, Control 4,
    // Mod1 (Alt) 8, Mod4 (Super) 64; Lock, Mod2, Mod5 and the group are ignored.
    KeyPressReading readKeyPress(std::uint32_t x11KeyCode, std::uint16_t state) override;
    EventSubscription subscribeLayoutChanges(std::function<void()> handler) override;

    // The X key code of the key at a stored virtual key code; none when the simulated keyboard lacks it.
    static std::optional<std::uint32_t> x11KeyCode(std::uint32_t keyCode);

    // A new keymap with these groups, the first one current.
    void replaceKeymap(std::vector<SimLayout> groups);
    // Makes another group of the keymap current (index wraps around).
    void switchGroup(std::size_t index);

private:
    struct State {
        std::mutex mutex;
        std::vector<SimLayout> groups{SimLayout::us};
        std::size_t group = 0;
    };

    MainExecutor& executor_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    ChangeSubscribers subscribers_;
};

}  // namespace quorvane
