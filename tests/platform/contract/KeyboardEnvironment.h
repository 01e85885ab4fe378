#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/HotKeyGrabbing.h"
#include "platform/KeyboardLayoutReading.h"

// The keyboard contract (hot keys and layout) every backend keeps, written once against the interfaces.
namespace quorvane::contract {

// A keyboard the contract can drive: the user presses keys, another application holds chords, the
// keymap is replaced.
class KeyboardEnvironment {
public:
    virtual ~KeyboardEnvironment() = default;

    virtual HotKeyGrabbing& hotKeys() = 0;
    virtual KeyboardLayoutReading& layout() = 0;

    // The user presses the key at the virtual code with the modifier bits (hotkey::…).
    virtual void press(std::uint32_t keyCode, std::uint8_t modifiers) = 0;
    // Another application holds the chord for the rest of the test.
    virtual void holdElsewhere(std::uint32_t keyCode, std::uint8_t modifiers) = 0;
    // Replaces the keymap with one layout: "us" or "de".
    virtual void useLayout(const std::string& name) = 0;

    // Runs the main thread's work until `done` holds; false when the environment gives up first.
    virtual bool waitUntil(const std::function<bool()>& done) = 0;
    // Runs what is pending now and what arrives in a short while (nothing should).
    virtual void settle() = 0;
};

struct NamedKeyboard {
    std::string name{};
    std::function<std::unique_ptr<KeyboardEnvironment>()> make;
};

inline void PrintTo(const NamedKeyboard& keyboard, std::ostream* out) {
    *out << keyboard.name;
}

class KeyboardContractTest : public ::testing::TestWithParam<NamedKeyboard> {
protected:
    void SetUp() override { env_ = GetParam().make(); }
    void TearDown() override { env_.reset(); }

    KeyboardEnvironment& env() { return *env_; }

private:
    std::unique_ptr<KeyboardEnvironment> env_;
};

}  // namespace quorvane::contract

#define QV_INSTANTIATE_KEYBOARD_CONTRACT(prefix, keyboards)           \
    INSTANTIATE_TEST_SUITE_P(prefix, KeyboardContractTest, keyboards, \
                             [](const auto& info) { return info.param.name; })
