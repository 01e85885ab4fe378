/*
 * Runs the shared keyboard contract against the simulated desktop. Key presses, foreign grabs and
 * layout changes are forwarded to the desktop's fakes, and waiting means draining the executor.
 */
#include <memory>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/contract/KeyboardEnvironment.h"
#include "platform/sim/SimDesktop.h"

namespace quorvane::contract {
namespace {

class SimKeyboardEnvironment final : public KeyboardEnvironment {
public:
    HotKeyGrabbing& hotKeys() override { return desktop_.hotKeys(); }
    KeyboardLayoutReading& layout() override { return desktop_.keyboardLayout(); }

    void press(std::uint32_t keyCode, std::uint8_t modifiers) override {
        desktop_.hotKeys().press(keyCode, modifiers);
    }
    void holdElsewhere(std::uint32_t keyCode, std::uint8_t modifiers) override {
        desktop_.hotKeys().holdElsewhere(keyCode, modifiers);
    }
    void useLayout(const std::string& name) override {
        // Any name other than "de" selects the US layout.
        desktop_.keyboardLayout().replaceKeymap({name == "de" ? SimLayout::german : SimLayout::us});
    }

    // Drains once and checks once, so a condition that is still unmet returns false immediately.
    // The clock is not advanced here.
    bool waitUntil(const std::function<bool()>& done) override {
        main_.runUntilIdle();
        return done();
    }
    void settle() override { main_.runUntilIdle(); }

private:
    ManualExecutor main_;
    VirtualClock clock_;
    SimDesktop desktop_{main_, clock_};
};

// The factory builds a new environment on every call, with its own executor, clock and desktop.
QV_INSTANTIATE_KEYBOARD_CONTRACT(Sim, ::testing::Values(NamedKeyboard{
                                          "Sim", [] { return std::make_unique<SimKeyboardEnvironment>(); }}));

}  // namespace
}  // namespace quorvane::contract
