/*
 * Runs the shared keyboard contract against X11 by passing the environment's calls on to an
 * X11KeyboardRig and turning its failure results into test failures.
 */
#include <memory>
#include <stdexcept>

#include "X11KeyboardRig.h"
#include "platform/contract/KeyboardEnvironment.h"

namespace quorvane::contract {
namespace {

// The keyboard contract on a private X server: keys from xdotool, layouts from setxkbmap.
class X11KeyboardEnvironment final : public KeyboardEnvironment {
public:
    X11KeyboardEnvironment() {
        // A constructor cannot return a failure, and the accessors below dereference pointers that
        // a rig which is not ready leaves null.
        if (!rig_.ready()) throw std::runtime_error("no X session");
    }

    HotKeyGrabbing& hotKeys() override { return rig_.hotKeys(); }
    KeyboardLayoutReading& layout() override { return rig_.layout(); }

    void press(std::uint32_t keyCode, std::uint8_t modifiers) override {
        EXPECT_TRUE(rig_.press(keyCode, modifiers));
    }
    void holdElsewhere(std::uint32_t keyCode, std::uint8_t modifiers) override {
        // Zero means the other client got the grab; an X error code or 255 fails the test here.
        EXPECT_EQ(rig_.holdElsewhere(keyCode, modifiers), 0);
    }
    void useLayout(const std::string& name) override { EXPECT_TRUE(rig_.useLayout(name)); }

    bool waitUntil(const std::function<bool()>& done) override { return rig_.desktop().waitUntil(done); }
    void settle() override { rig_.desktop().main().runUntilIdle(); }

private:
    x11test::X11KeyboardRig rig_;
};

// The factory builds a new environment, with its own X session, at each call.
QV_INSTANTIATE_KEYBOARD_CONTRACT(X11,
                                 ::testing::Values(NamedKeyboard{
                                     "Xvfb", [] { return std::make_unique<X11KeyboardEnvironment>(); }}));

}  // namespace
}  // namespace quorvane::contract
