/*
 * Gives a shortcut badge something to show whether or not a shortcut is set.
 */
#include "ui/models/OnboardingPages.h"

namespace quorvane::onboarding {

std::string shortcutBadgeText(const std::optional<ShortcutChord>& shortcut) {
    return shortcut ? shortcut->displayString() : std::string("Not set");
}

}  // namespace quorvane::onboarding
