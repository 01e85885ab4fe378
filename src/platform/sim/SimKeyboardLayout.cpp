/*
 * Turns key codes into text and back for a simulated keyboard. Key names are the link:
 * `xkbKeyName` names a stored code, and the tables here map that name to its text per layout or to
 * its X code. `readKeyPress` goes the other way by trying the stored codes until one yields the X
 * code, then asks `keyText` for the character. The keymap groups and the current index sit behind
 * one mutex, and both methods that change them announce the change after unlocking.
 */
#include "platform/sim/SimKeyboardLayout.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/HotKeyGrabbing.h"
#include "platform/VirtualKeyPositions.h"

namespace quorvane {
namespace {

// One key's text without and with Shift. `key` is spelled as `xkbKeyName` returns it, since the
// lookups compare the two names exactly.
struct KeyLevels {
    std::string_view key;
    std::string_view plain;
    std::string_view shifted;
};

// Keys that type the same on both layouts.
constexpr std::array<KeyLevels, 5> kCommonKeys{{
    {"SPCE", " ", " "},
    {"RTRN", "\r", "\r"},
    {"TAB", "\t", "\t"},
    {"BKSP", "\b", "\b"},
    {"ESC", "\x1b", "\x1b"},
}};

// Rows are named by position, not by character, so one key can differ between the tables: AD06 is
// `y` here and `z` on the German layout. The array size has to match the rows: a larger one leaves
// entries with an empty name, a smaller one does not compile.
constexpr std::array<KeyLevels, 48> kUsKeys{{
    {"TLDE", "`", "~"},  {"AE01", "1", "!"},  {"AE02", "2", "@"}, {"AE03", "3", "#"}, {"AE04", "4", "$"},
    {"AE05", "5", "%"},  {"AE06", "6", "^"},  {"AE07", "7", "&"}, {"AE08", "8", "*"}, {"AE09", "9", "("},
    {"AE10", "0", ")"},  {"AE11", "-", "_"},  {"AE12", "=", "+"}, {"AD01", "q", "Q"}, {"AD02", "w", "W"},
    {"AD03", "e", "E"},  {"AD04", "r", "R"},  {"AD05", "t", "T"}, {"AD06", "y", "Y"}, {"AD07", "u", "U"},
    {"AD08", "i", "I"},  {"AD09", "o", "O"},  {"AD10", "p", "P"}, {"AD11", "[", "{"}, {"AD12", "]", "}"},
    {"AC01", "a", "A"},  {"AC02", "s", "S"},  {"AC03", "d", "D"}, {"AC04", "f", "F"}, {"AC05", "g", "G"},
    {"AC06", "h", "H"},  {"AC07", "j", "J"},  {"AC08", "k", "K"}, {"AC09", "l", "L"}, {"AC10", ";", ":"},
    {"AC11", "'", "\""}, {"BKSL", "\\", "|"}, {"AB01", "z", "Z"}, {"AB02", "x", "X"}, {"AB03", "c", "C"},
    {"AB04", "v", "V"},  {"AB05", "b", "B"},  {"AB06", "n", "N"}, {"AB07", "m", "M"}, {"AB08", ",", "<"},
    {"AB09", ".", ">"},  {"AB10", "/", "?"},  {"LSGT", "<", ">"},
}};

// Dead keys type their spacing accent.
constexpr std::array<KeyLevels, 48> kGermanKeys{{
    {"TLDE", "^", "°"}, {"AE01", "1", "!"}, {"AE02", "2", "\""}, {"AE03", "3", "§"}, {"AE04", "4", "$"},
    {"AE05", "5", "%"}, {"AE06", "6", "&"}, {"AE07", "7", "/"},  {"AE08", "8", "("}, {"AE09", "9", ")"},
    {"AE10", "0", "="}, {"AE11", "ß", "?"}, {"AE12", "´", "`"},  {"AD01", "q", "Q"}, {"AD02", "w", "W"},
    {"AD03", "e", "E"}, {"AD04", "r", "R"}, {"AD05", "t", "T"},  {"AD06", "z", "Z"}, {"AD07", "u", "U"},
    {"AD08", "i", "I"}, {"AD09", "o", "O"}, {"AD10", "p", "P"},  {"AD11", "ü", "Ü"}, {"AD12", "+", "*"},
    {"AC01", "a", "A"}, {"AC02", "s", "S"}, {"AC03", "d", "D"},  {"AC04", "f", "F"}, {"AC05", "g", "G"},
    {"AC06", "h", "H"}, {"AC07", "j", "J"}, {"AC08", "k", "K"},  {"AC09", "l", "L"}, {"AC10", "ö", "Ö"},
    {"AC11", "ä", "Ä"}, {"BKSL", "#", "'"}, {"AB01", "y", "Y"},  {"AB02", "x", "X"}, {"AB03", "c", "C"},
    {"AB04", "v", "V"}, {"AB05", "b", "B"}, {"AB06", "n", "N"},  {"AB07", "m", "M"}, {"AB08", ",", ";"},
    {"AB09", ".", ":"}, {"AB10", "-", "_"}, {"LSGT", "<", ">"},
}};

// Pairs a key name with its X code. `x11KeyCode` reads the table from name to code, and
// `readKeyPress` relies on that same direction, so there is no second table to keep in step.
struct X11Key {
    std::string_view key;
    std::uint32_t code;
};

// The evdev keymap's key codes.
constexpr std::array<X11Key, 79> kX11Keys{{
    {"ESC", 9},    {"AE01", 10},  {"AE02", 11},  {"AE03", 12},  {"AE04", 13},  {"AE05", 14}, {"AE06", 15},
    {"AE07", 16},  {"AE08", 17},  {"AE09", 18},  {"AE10", 19},  {"AE11", 20},  {"AE12", 21}, {"BKSP", 22},
    {"TAB", 23},   {"AD01", 24},  {"AD02", 25},  {"AD03", 26},  {"AD04", 27},  {"AD05", 28}, {"AD06", 29},
    {"AD07", 30},  {"AD08", 31},  {"AD09", 32},  {"AD10", 33},  {"AD11", 34},  {"AD12", 35}, {"RTRN", 36},
    {"LCTL", 37},  {"AC01", 38},  {"AC02", 39},  {"AC03", 40},  {"AC04", 41},  {"AC05", 42}, {"AC06", 43},
    {"AC07", 44},  {"AC08", 45},  {"AC09", 46},  {"AC10", 47},  {"AC11", 48},  {"TLDE", 49}, {"LFSH", 50},
    {"BKSL", 51},  {"AB01", 52},  {"AB02", 53},  {"AB03", 54},  {"AB04", 55},  {"AB05", 56}, {"AB06", 57},
    {"AB07", 58},  {"AB08", 59},  {"AB09", 60},  {"AB10", 61},  {"RTSH", 62},  {"LALT", 64}, {"SPCE", 65},
    {"CAPS", 66},  {"FK01", 67},  {"FK02", 68},  {"FK03", 69},  {"FK04", 70},  {"FK05", 71}, {"FK06", 72},
    {"FK07", 73},  {"FK08", 74},  {"FK09", 75},  {"FK10", 76},  {"LSGT", 94},  {"FK11", 95}, {"FK12", 96},
    {"HOME", 110}, {"UP", 111},   {"PGUP", 112}, {"LEFT", 113}, {"RGHT", 114}, {"END", 115}, {"DOWN", 116},
    {"PGDN", 117}, {"LWIN", 133},
}};

// Gives a pointer into the constexpr table, which stays valid for the whole run, or nullptr when
// the table has no such key.
template <std::size_t N>
const KeyLevels* find(const std::array<KeyLevels, N>& keys, std::string_view key) {
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const KeyLevels& k) { return k.key == key; });
    return found != keys.end() ? &*found : nullptr;
}

}  // namespace

SimKeyboardLayout::SimKeyboardLayout(MainExecutor& executor) : executor_(executor) {}

// Three outcomes: nullopt when the code has no key name, an empty string when the key exists but
// types nothing, otherwise the text. The last parameter, option, is unnamed because it changes no
// character on either layout.
std::optional<std::string> SimKeyboardLayout::keyText(std::uint32_t keyCode, bool shift, bool) {
    const std::optional<std::string_view> key = xkbKeyName(keyCode);
    if (!key) return std::nullopt;
    SimLayout layout = SimLayout::us;
    {
        // Copies the layout out, so the lock covers only this read and the table search runs
        // without it. `group` is a valid index here because `replaceKeymap` never stores an empty
        // list and `switchGroup` wraps.
        const std::lock_guard lock(state_->mutex);
        layout = state_->groups[state_->group];
    }
    const KeyLevels* levels = layout == SimLayout::us ? find(kUsKeys, *key) : find(kGermanKeys, *key);
    // The layout's own table comes first; space, return, tab, backspace and escape are absent from
    // both layout tables and are found only here.
    if (levels == nullptr) levels = find(kCommonKeys, *key);
    if (levels == nullptr) return std::string();  // a key without text (F-keys, arrows, modifiers)
    return std::string(shift ? levels->shifted : levels->plain);
}

std::optional<std::uint32_t> SimKeyboardLayout::x11KeyCode(std::uint32_t keyCode) {
    const std::optional<std::string_view> name = xkbKeyName(keyCode);
    if (!name) return std::nullopt;
    for (const auto& key : kX11Keys) {
        if (key.key == *name) return key.code;
    }
    return std::nullopt;
}

// Modifiers are read first and kept even when the key is unknown. State 5, for example, is 4 + 1
// and gives control and shift; bits not tested here, such as 2, are dropped.
KeyPressReading SimKeyboardLayout::readKeyPress(std::uint32_t x11Code, std::uint16_t state) {
    KeyPressReading reading;
    if ((state & 64) != 0) reading.modifiers |= hotkey::command;
    if ((state & 8) != 0) reading.modifiers |= hotkey::option;
    if ((state & 4) != 0) reading.modifiers |= hotkey::control;
    if ((state & 1) != 0) reading.modifiers |= hotkey::shift;
    // Searches backwards through the 128 stored codes and stops at the lowest match. A stored code
    // without an X key compares as nullopt, which never equals `x11Code`.
    for (std::uint32_t code = 0; code < 128 && !reading.keyCode; ++code) {
        if (x11KeyCode(code) == x11Code) reading.keyCode = code;
    }
    if (!reading.keyCode) return reading;
    reading.characters = functionKeyText(*reading.keyCode);
    // Reads the text without Shift, so the key for `a` pressed with state 1 reports the shift
    // modifier and the characters `a`, not `A`. This applies only where `functionKeyText` has
    // nothing for the key.
    if (reading.characters.empty()) reading.characters = keyText(*reading.keyCode, false, false).value_or("");
    return reading;
}

EventSubscription SimKeyboardLayout::subscribeLayoutChanges(std::function<void()> handler) {
    return subscribers_.subscribe(std::move(handler));
}

void SimKeyboardLayout::replaceKeymap(std::vector<SimLayout> groups) {
    // At least one group must remain: `keyText` indexes the list, and `switchGroup` takes a
    // remainder by its size, which must not be zero.
    if (groups.empty()) groups.push_back(SimLayout::us);
    {
        const std::lock_guard lock(state_->mutex);
        state_->groups = std::move(groups);
        // Reset together with the list under one lock, as the old index could lie past the end of
        // a shorter keymap.
        state_->group = 0;
    }
    // Comes after the block that holds the lock: `state_->mutex` is not recursive, so a handler
    // calling `keyText` on this thread with it held would deadlock.
    subscribers_.announce(executor_);
}

void SimKeyboardLayout::switchGroup(std::size_t index) {
    {
        const std::lock_guard lock(state_->mutex);
        // With two groups, index 3 selects group 1. The announcement follows even if the index
        // picks the group that was already current.
        state_->group = index % state_->groups.size();
    }
    subscribers_.announce(executor_);
}

}  // namespace quorvane
