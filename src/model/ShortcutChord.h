#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quorvane {

class JsonReader;

// The modifier keys of a chord, one bit each.
struct ShortcutModifiers {
    std::uint8_t rawValue = 0;

    static constexpr std::uint8_t commandBit = 1;
    static constexpr std::uint8_t optionBit = 2;
    static constexpr std::uint8_t controlBit = 4;
    static constexpr std::uint8_t shiftBit = 8;
    static constexpr std::uint8_t functionBit = 16;

    static constexpr ShortcutModifiers command() { return {commandBit}; }
    static constexpr ShortcutModifiers option() { return {optionBit}; }
    static constexpr ShortcutModifiers control() { return {controlBit}; }
    static constexpr ShortcutModifiers shift() { return {shiftBit}; }
    static constexpr ShortcutModifiers function() { return {functionBit}; }

    // Every bit of `other` is set here.
    constexpr bool contains(ShortcutModifiers other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr ShortcutModifiers subtracting(ShortcutModifiers other) const {
        return {static_cast<std::uint8_t>(rawValue & ~other.rawValue)};
    }
    friend constexpr ShortcutModifiers operator|(ShortcutModifiers a, ShortcutModifiers b) {
        return {static_cast<std::uint8_t>(a.rawValue | b.rawValue)};
    }

    friend bool operator==(const ShortcutModifiers&, const ShortcutModifiers&) = default;
};

// A global keyboard shortcut.
struct ShortcutChord {
    // The identity under which the hot-key registrar keys a chord: the key without its text.
    struct RegistrationIdentity {
        std::uint32_t keyCode = 0;
        ShortcutModifiers modifiers;

        friend bool operator==(const RegistrationIdentity&, const RegistrationIdentity&) = default;
    };

    // The platform-independent virtual key code (digits 1–3 are 18–20).
    std::uint32_t keyCode = 0;
    ShortcutModifiers modifiers;
    // The text the key produces; a function key carries a character of U+F700–U+F8FF.
    std::string keyEquivalent;

    // The key equivalent begins with a function-key character (U+F700–U+F8FF).
    bool isFunctionKey() const;

    // The key code and modifiers, without the function bit on a function key. Chords are compared and
    // de-duplicated for registration by this identity.
    RegistrationIdentity registrationIdentity() const;

    // The user-visible text, the one every view, log line and message shows: "Fn+" for a held function
    // modifier on an ordinary key, then "Ctrl+", "Alt+", "Shift+", "Super+" for the set modifiers in
    // that order, then the key's name as the layout typed it (upper-cased when it is one character and
    // its capital is one too: "ß" stays "ß"; blank, control and arrow-like keys by their names: "Space",
    // "Up", "Page Down"), e.g. "Ctrl+Alt+1".
    std::string displayString() const;

    friend bool operator==(const ShortcutChord&, const ShortcutChord&) = default;
};

nlohmann::json toJson(const ShortcutModifiers& modifiers);
void decode(const JsonReader& reader, ShortcutModifiers& modifiers);
nlohmann::json toJson(const ShortcutChord& chord);
void decode(const JsonReader& reader, ShortcutChord& chord);

}  // namespace quorvane

template <>
struct std::hash<quorvane::ShortcutChord::RegistrationIdentity> {
    std::size_t operator()(const quorvane::ShortcutChord::RegistrationIdentity& identity) const noexcept;
};
