/*
 * Derives from a chord the identity it is registered under, the text shown for it, its JSON form
 * and a hash of the identity. Identity and text both ask isFunctionKey before they count the
 * function bit, so they drop it in the same cases. For the text, shortcutKeyName first reduces the
 * key to a name, and a second step here turns symbols and blanks into words and capitalises single
 * letters.
 */
#include "model/ShortcutChord.h"

#include <string_view>
#include <utility>

#include "model/Hashing.h"
#include "model/JsonCoding.h"
#include "model/ShortcutKeyName.h"
#include "model/UnicodeText.h"

namespace quorvane {

// Only the first scalar decides, and an empty key equivalent is no function key.
bool ShortcutChord::isFunctionKey() const {
    const std::optional<char32_t> first = firstScalar(keyEquivalent);
    return first && isFunctionKeyCharacter(*first);
}

ShortcutChord::RegistrationIdentity ShortcutChord::registrationIdentity() const {
    // With modifiers 17 (function 16 + command 1), an up-arrow chord gets identity modifiers 1 and
    // so equals the same chord without the function bit, while an ordinary key keeps 17.
    return {keyCode, isFunctionKey() ? modifiers.subtracting(ShortcutModifiers::function()) : modifiers};
}

namespace {

// Keys whose stored name is a symbol or a blank character read as this desktop names them.
std::string displayedKeyName(const std::string& keyName) {
    // The arrow-like entries must match the symbols shortcutKeyName returns: U+F700 becomes "↑"
    // there and "Up" here.
    static constexpr std::pair<std::string_view, std::string_view> kWordNames[] = {
        {" ", "Space"},      {"\t", "Tab"},         {"\r", "Return"},        {"\n", "Return"},
        {"\x1b", "Escape"},  {"\x7f", "Backspace"}, {"\b", "Backspace"},     {"\u2191", "Up"},
        {"\u2193", "Down"},  {"\u2190", "Left"},    {"\u2192", "Right"},     {"\u2196", "Home"},
        {"\u2198", "End"},   {"\u21DE", "Page Up"}, {"\u21DF", "Page Down"}, {"\u2326", "Delete"},
        {"\u2327", "Clear"},
    };
    for (const auto& [name, word] : kWordNames)
        if (keyName == name) return std::string(word);
    // Longer names such as "F5" or "Help", and the empty name, pass through unchanged.
    if (characterCount(keyName) != 1) return keyName;
    // Some letters have no one-character capital: "ß" would read "SS", "ŉ" "ʼN".
    std::string upper = uppercased(keyName);
    return characterCount(upper) == 1 ? upper : keyName;
}

}  // namespace

std::string ShortcutChord::displayString() const {
    std::string text;
    // Modifiers 6 (control 4 + option 2) on "a" give "Ctrl+Alt+A".
    if (modifiers.contains(ShortcutModifiers::function()) && !isFunctionKey()) text += "Fn+";
    if (modifiers.contains(ShortcutModifiers::control())) text += "Ctrl+";
    if (modifiers.contains(ShortcutModifiers::option())) text += "Alt+";
    if (modifiers.contains(ShortcutModifiers::shift())) text += "Shift+";
    if (modifiers.contains(ShortcutModifiers::command())) text += "Super+";
    text += displayedKeyName(shortcutKeyName(keyEquivalent, keyCode));
    return text;
}

Json toJson(const ShortcutModifiers& modifiers) {
    // The bare bit number is what gets stored, so changing the value of a bit changes the meaning
    // of saved chords.
    return modifiers.rawValue;
}

void decode(const JsonReader& reader, ShortcutModifiers& modifiers) {
    modifiers.rawValue = reader.get<std::uint8_t>();
}

Json toJson(const ShortcutChord& chord) {
    Json json = Json::object();
    json["keyCode"] = chord.keyCode;
    json["modifiers"] = toJson(chord.modifiers);
    json["keyEquivalent"] = chord.keyEquivalent;
    return json;
}

void decode(const JsonReader& reader, ShortcutChord& chord) {
    chord.keyCode = reader.get<std::uint32_t>("keyCode");
    chord.modifiers = reader.get<ShortcutModifiers>("modifiers");
    chord.keyEquivalent = reader.get<std::string>("keyEquivalent");
}

}  // namespace quorvane

std::size_t std::hash<quorvane::ShortcutChord::RegistrationIdentity>::operator()(
    const quorvane::ShortcutChord::RegistrationIdentity& identity) const noexcept {
    // The hash must use no field that equality ignores, or equal identities could land in
    // different buckets.
    std::size_t seed = 0;
    quorvane::hashCombine(seed, identity.keyCode);
    quorvane::hashCombine(seed, identity.modifiers.rawValue);
    return seed;
}
