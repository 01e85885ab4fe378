#include "model/ShortcutChord.h"

#include "model/Hashing.h"
#include "model/JsonCoding.h"
#include "model/UnicodeText.h"
#include "shortcuts/ShortcutKeyName.h"

namespace quorvane {

bool ShortcutChord::isFunctionKey() const {
    const std::optional<char32_t> first = firstScalar(keyEquivalent);
    return first && isFunctionKeyCharacter(*first);
}

ShortcutChord::RegistrationIdentity ShortcutChord::registrationIdentity() const {
    return {keyCode, isFunctionKey() ? modifiers.subtracting(ShortcutModifiers::function()) : modifiers};
}

std::string ShortcutChord::displayString() const {
    std::string text;
    if (modifiers.contains(ShortcutModifiers::function()) && !isFunctionKey()) text += "Fn ";
    if (modifiers.contains(ShortcutModifiers::control())) text += "\u2303";
    if (modifiers.contains(ShortcutModifiers::option())) text += "\u2325";
    if (modifiers.contains(ShortcutModifiers::shift())) text += "\u21E7";
    if (modifiers.contains(ShortcutModifiers::command())) text += "\u2318";
    const std::string keyName = shortcutKeyName(keyEquivalent, keyCode);
    text += characterCount(keyName) == 1 ? uppercased(keyName) : keyName;
    return text;
}

Json toJson(const ShortcutModifiers& modifiers) {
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
    std::size_t seed = 0;
    quorvane::hashCombine(seed, identity.keyCode);
    quorvane::hashCombine(seed, identity.modifiers.rawValue);
    return seed;
}
