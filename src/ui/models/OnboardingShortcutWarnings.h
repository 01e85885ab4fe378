#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ShortcutChord.h"
#include "model/VirtualProject.h"

namespace quorvane {

class KeyboardLayoutTranslating;

// Why a saved shortcut cannot work as a global shortcut, or none.
std::optional<std::string> onboardingShortcutWarning(const ShortcutChord& chord,
                                                     KeyboardLayoutTranslating& layout);

// One line per project, in store order, whose shortcut cannot work: its name, ": " and the warning.
std::vector<std::string> onboardingShortcutWarnings(const std::vector<VirtualProject>& projects,
                                                    KeyboardLayoutTranslating& layout);

}  // namespace quorvane
