/*
 * Gives each failure kind one sentence to show the user; the stored value appears in the text only
 * for an unsupported key and a system error, so a conflict never shows its status code.
 */
#include "shortcuts/GlobalShortcutRegistrationFailure.h"

namespace quorvane {

std::string GlobalShortcutRegistrationFailure::message() const {
    switch (kind) {
        case Kind::conflict:
            return "The shortcut is taken by another application.";
        case Kind::unsupportedKey:
            return "Quorvane does not have a key-code mapping for number " + std::to_string(value) + ".";
        case Kind::system:
            return "The X server refused the key grab (error " + std::to_string(value) + ").";
        case Kind::invalidChord:
            return "The shortcut chord is incomplete or cannot be registered.";
        case Kind::missingModifier:
            return "This shortcut has no Ctrl, Alt or Super, so Quorvane does not register it. "
                   "Re-record "
                   "this shortcut.";
        case Kind::heldFn:
            return "This shortcut was saved with Fn held, so Quorvane does not register it. Re-record this "
                   "shortcut.";
        case Kind::duplicateChord:
            return "Two projects cannot use the same shortcut chord.";
    }
    // Reached only when kind holds none of the enumerators; the text then matches that of an
    // invalid chord.
    return "The shortcut chord is incomplete or cannot be registered.";
}

}  // namespace quorvane
