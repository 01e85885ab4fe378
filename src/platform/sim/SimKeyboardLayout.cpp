#include "platform/sim/SimKeyboardLayout.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/VirtualKeyPositions.h"

namespace quorvane {
namespace {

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

template <std::size_t N>
const KeyLevels* find(const std::array<KeyLevels, N>& keys, std::string_view key) {
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const KeyLevels& k) { return k.key == key; });
    return found != keys.end() ? &*found : nullptr;
}

}  // namespace

SimKeyboardLayout::SimKeyboardLayout(MainExecutor& executor) : executor_(executor) {}

std::optional<std::string> SimKeyboardLayout::keyText(std::uint32_t keyCode, bool shift, bool) {
    const std::optional<std::string_view> key = xkbKeyName(keyCode);
    if (!key) return std::nullopt;
    SimLayout layout = SimLayout::us;
    {
        const std::lock_guard lock(state_->mutex);
        layout = state_->groups[state_->group];
    }
    const KeyLevels* levels = layout == SimLayout::us ? find(kUsKeys, *key) : find(kGermanKeys, *key);
    if (levels == nullptr) levels = find(kCommonKeys, *key);
    if (levels == nullptr) return std::string();  // a key without text (F-keys, arrows, modifiers)
    return std::string(shift ? levels->shifted : levels->plain);
}

EventSubscription SimKeyboardLayout::subscribeLayoutChanges(std::function<void()> handler) {
    return subscribers_.subscribe(std::move(handler));
}

void SimKeyboardLayout::replaceKeymap(std::vector<SimLayout> groups) {
    if (groups.empty()) groups.push_back(SimLayout::us);
    {
        const std::lock_guard lock(state_->mutex);
        state_->groups = std::move(groups);
        state_->group = 0;
    }
    subscribers_.announce(executor_);
}

void SimKeyboardLayout::switchGroup(std::size_t index) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->group = index % state_->groups.size();
    }
    subscribers_.announce(executor_);
}

}  // namespace quorvane
