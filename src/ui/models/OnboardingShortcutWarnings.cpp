/*
 * Tests saved shortcuts against the rules for global shortcuts and words the first rule broken.
 * The keyboard layout is asked only about chords that could type text. The list version runs the
 * single check for each project that has a shortcut and puts the project's name in front.
 */
#include "ui/models/OnboardingShortcutWarnings.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "model/ShortcutKeyName.h"
#include "shortcuts/GlobalShortcutRegistrationFailure.h"
#include "shortcuts/KeyboardLayoutTranslating.h"

namespace quorvane {
namespace {

bool typesVisibleText(std::string_view text) {
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 scalar = 0;
        // U8_NEXT moves the offset past at least one byte, so the loop ends even on malformed
        // UTF-8. It gives a negative scalar for such bytes, which the next test skips.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, scalar);
        if (scalar >= 0 && isPrintableShortcutScalar(static_cast<char32_t>(scalar))) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> onboardingShortcutWarning(const ShortcutChord& chord,
                                                     KeyboardLayoutTranslating& layout) {
    const ShortcutModifiers modifiers = chord.modifiers;
    const bool command = modifiers.contains(ShortcutModifiers::command());
    const bool control = modifiers.contains(ShortcutModifiers::control());
    const bool function = modifiers.contains(ShortcutModifiers::function());
    // Shift or Fn alone does not count as a modifier here.
    if (!command && !control && !modifiers.contains(ShortcutModifiers::option()))
        return GlobalShortcutRegistrationFailure::missingModifier().message();
    if (function && !chord.isFunctionKey()) return GlobalShortcutRegistrationFailure::heldFn().message();
    // Past the first test, Option must be held if Command and Control are not, and Option with or
    // without Shift can type a character.
    if (!command && !control) {
        // The layout is asked with Option and Shift only, so an Fn bit does not reach it.
        const ShortcutModifiers typing{static_cast<std::uint8_t>(
            modifiers.rawValue & (ShortcutModifiers::optionBit | ShortcutModifiers::shiftBit))};
        const std::optional<std::string> typed = layout.character(chord.keyCode, typing);
        if (typed && typesVisibleText(*typed))
            return chord.displayString() + " types a character on your keyboard; add Ctrl or Super.";
    }
    // Only function keys get here with Fn, since other Fn chords returned above.
    if (function)
        return "This shortcut was saved with Fn, which Quorvane now ignores. Re-record this shortcut.";
    return std::nullopt;
}

std::vector<std::string> onboardingShortcutWarnings(const std::vector<VirtualProject>& projects,
                                                    KeyboardLayoutTranslating& layout) {
    std::vector<std::string> lines;
    for (const VirtualProject& project : projects) {
        if (!project.shortcut) continue;
        if (auto warning = onboardingShortcutWarning(*project.shortcut, layout))
            lines.push_back(project.name + ": " + *warning);
    }
    return lines;
}

}  // namespace quorvane
