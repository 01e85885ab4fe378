#include "platform/VirtualKeyPositions.h"

#include <array>

namespace quorvane {
namespace {

// Stored key codes number the keys by position, as the keyboards they were first recorded on did; this
// is the same position on a PC keyboard. Empty: no such key here (fn, or codes never assigned).
constexpr std::array<std::string_view, 128> kKeyNames{
    "AC01", "AC02", "AC03", "AC04", "AC06", "AC05", "AB01", "AB02",  //   0: a s d f h g z x
    "AB03", "AB04", "LSGT", "AB05", "AD01", "AD02", "AD03", "AD04",  //   8: c v § b q w e r
    "AD06", "AD05", "AE01", "AE02", "AE03", "AE04", "AE06", "AE05",  //  16: y t 1 2 3 4 6 5
    "AE12", "AE09", "AE07", "AE11", "AE08", "AE10", "AD12", "AD09",  //  24: = 9 7 - 8 0 ] o
    "AD07", "AD11", "AD08", "AD10", "RTRN", "AC09", "AC07", "AC11",  //  32: u [ i p return l j '
    "AC08", "AC10", "BKSL", "AB08", "AB10", "AB06", "AB07", "AB09",  //  40: k ; \ , / n m .
    "TAB",  "SPCE", "TLDE", "BKSP", "",     "ESC",  "RWIN", "LWIN",  //  48: tab space ` delete - esc
    "LFSH", "CAPS", "LALT", "LCTL", "RTSH", "RALT", "RCTL", "",      //  56: modifiers, fn
    "FK17", "KPDL", "",     "KPMU", "",     "KPAD", "",     "NMLK",  //  64: f17, keypad . * + clear
    "VOL+", "VOL-", "MUTE", "KPDV", "KPEN", "",     "KPSU", "FK18",  //  72: volume, keypad / enter -
    "FK19", "KPEQ", "KP0",  "KP1",  "KP2",  "KP3",  "KP4",  "KP5",   //  80: f19, keypad = 0–5
    "KP6",  "KP7",  "FK20", "KP8",  "KP9",  "AE13", "AB11", "I129",  //  88: keypad 6 7, f20, 8 9, yen, _ ,
    "FK05", "FK06", "FK07", "FK03", "FK08", "FK09", "MUHE", "FK11",  //  96: f5 f6 f7 f3 f8 f9 eisu f11
    "HKTG", "FK13", "FK16", "FK14", "",     "FK10", "COMP", "FK12",  // 104: kana f13 f16 f14 - f10 menu f12
    "",     "FK15", "INS",  "HOME", "PGUP", "DELE", "FK04", "END",   // 112: - f15 help home pgup del f4 end
    "FK02", "PGDN", "FK01", "LEFT", "RGHT", "DOWN", "UP",   "",      // 120: f2 pgdn f1 arrows
};

struct FunctionKey {
    std::uint32_t keyCode;
    char32_t character;
};

constexpr std::array<FunctionKey, 31> kFunctionKeys{{
    {122, 0xF704}, {120, 0xF705}, {99, 0xF706},  {118, 0xF707}, {96, 0xF708},  {97, 0xF709},  {98, 0xF70A},
    {100, 0xF70B}, {101, 0xF70C}, {109, 0xF70D}, {103, 0xF70E}, {111, 0xF70F}, {105, 0xF710}, {107, 0xF711},
    {113, 0xF712}, {106, 0xF713}, {64, 0xF714},  {79, 0xF715},  {80, 0xF716},  {90, 0xF717},  {126, 0xF700},
    {125, 0xF701}, {123, 0xF702}, {124, 0xF703}, {115, 0xF729}, {119, 0xF72B}, {116, 0xF72C}, {121, 0xF72D},
    {117, 0xF728}, {114, 0xF746}, {71, 0xF739},
}};

}  // namespace

std::optional<char32_t> functionKeyCharacter(std::uint32_t keyCode) {
    for (const auto& key : kFunctionKeys) {
        if (key.keyCode == keyCode) return key.character;
    }
    return std::nullopt;
}

std::string functionKeyText(std::uint32_t keyCode) {
    const auto character = functionKeyCharacter(keyCode);
    if (!character) return {};
    // Three-byte UTF-8: every function-key character lies in U+0800–U+FFFF.
    const auto c = static_cast<std::uint32_t>(*character);
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

std::optional<std::string_view> xkbKeyName(std::uint32_t keyCode) {
    if (keyCode >= kKeyNames.size() || kKeyNames[keyCode].empty()) return std::nullopt;
    return kKeyNames[keyCode];
}

}  // namespace quorvane
