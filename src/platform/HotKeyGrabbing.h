#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane {

// The modifier bits of a hot key: command 1, option 2, control 4, shift 8 (the chord's own bits; the
// function bit is never grabbed).
namespace hotkey {
inline constexpr std::uint8_t command = 1;
inline constexpr std::uint8_t option = 2;
inline constexpr std::uint8_t control = 4;
inline constexpr std::uint8_t shift = 8;
inline constexpr std::uint8_t all = command | option | control | shift;
}  // namespace hotkey

// Why a grab failed.
struct HotKeyGrabFailure {
    enum class Kind {
        taken,   // another application (or this one) holds the chord
        noKey,   // the current keymap has no key at that position
        failed,  // the system refused or did not answer; `code` says how
    };

    Kind kind = Kind::failed;
    std::int32_t code = 0;

    static HotKeyGrabFailure taken() { return {Kind::taken, 0}; }
    static HotKeyGrabFailure noKey() { return {Kind::noKey, 0}; }
    static HotKeyGrabFailure failed(std::int32_t code) { return {Kind::failed, code}; }

    friend bool operator==(const HotKeyGrabFailure&, const HotKeyGrabFailure&) = default;
};

// System-wide hot keys: a key at a physical position (the stored virtual key code, 0–127) with modifiers,
// pressed whichever application is active. Main thread only.
class HotKeyGrabbing {
public:
    using PressHandler = std::function<void(std::uint32_t id)>;
    // A live grab that a keyboard change took away, and why its key could not be grabbed again.
    using LossHandler = std::function<void(std::uint32_t id, HotKeyGrabFailure failure)>;

    virtual ~HotKeyGrabbing() = default;

    // Starts receiving presses; each press of a live grab calls `onPress` with the grab's id, as a job on
    // the main executor. Returns 0, or the status of a start that failed. Call it once.
    virtual std::int32_t start(PressHandler onPress) = 0;

    // Grabs the key with the modifier bits (hotkey::…) under the caller's `id`; none on success. Fails
    // with failed(code) before `start` succeeded.
    virtual std::optional<HotKeyGrabFailure> grab(std::uint32_t id, std::uint32_t keyCode,
                                                  std::uint8_t modifiers) = 0;

    // Releases the grab; returns 0, or the status of a release the system refused. An unknown id is 0.
    // No press of the id is delivered after this returns.
    virtual std::int32_t ungrab(std::uint32_t id) = 0;

    // After a keyboard change each live grab is grabbed again at its key's new place; one that cannot be
    // takes no presses any more and is reported to `onLoss` as a job on the main executor (only while
    // it is not released). It stays held under its id until `ungrab`.
    virtual void setLossHandler(LossHandler onLoss) = 0;
};

}  // namespace quorvane
