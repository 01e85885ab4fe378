#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sd_bus;

// Keys typed as a user's keyboard types them under a Wayland compositor: through mutter's remote desktop
// interface on its session bus, so that they go where the compositor sends its keyboard's keys. (xdotool's
// keys go into XWayland directly, past the compositor.)
namespace quorvane::x11test {

class CompositorKeyboard {
public:
    // A remote desktop session on the bus at `busAddress`; null (with the reason as a test failure) when
    // the compositor offers none.
    static std::unique_ptr<CompositorKeyboard> open(const std::string& busAddress);
    ~CompositorKeyboard();
    CompositorKeyboard(const CompositorKeyboard&) = delete;
    CompositorKeyboard& operator=(const CompositorKeyboard&) = delete;

    // Presses and releases the key of an X keysym, holding `modifiers` (keysyms too) down meanwhile; false
    // when the compositor refused one.
    bool type(std::uint32_t keysym, const std::vector<std::uint32_t>& modifiers = {});

private:
    CompositorKeyboard(sd_bus* bus, std::string session) : bus_(bus), session_(std::move(session)) {}
    bool key(std::uint32_t keysym, bool pressed);

    sd_bus* bus_;
    std::string session_;
};

}  // namespace quorvane::x11test
