/*
 * Finds out which window has the focus and returns the focus to the user's window when a restored
 * window has taken it. A caller passes the same `user` to noteUser between restores and then hands
 * it to giveBack, together with the windows restored. Both rest on focused, which asks the desktop
 * afresh each time.
 */
#include "windows/RestoreFocusKeeper.h"

#include <algorithm>
#include <chrono>

#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// How long a window manager has to focus a window it showed again, and how often that is looked at.
constexpr Duration kRestoreFocusWait = 1000ms;
// With a wait of 1000 ms this allows about fifty looks at most, fewer when the desktop answers
// slowly.
constexpr Duration kRestoreFocusInterval = 20ms;

// The identifier is rebuilt from process and element hash, so it compares equal to the restored
// ones by those two values.
bool isRestoredWindow(const FocusedWindow& window, const std::vector<WindowIdentifier>& restored) {
    const WindowIdentifier id{window.processIdentifier, window.element.hash()};
    return std::find(restored.begin(), restored.end(), id) != restored.end();
}

}  // namespace

std::optional<FocusedWindow> RestoreFocusKeeper::focused() const {
    const auto front = environment_.applications->frontmostApplication();
    // The answer has two layers, and either may be empty; there is no process to ask in both
    // cases.
    if (!front || !*front) return std::nullopt;
    const std::int32_t pid = (*front)->processIdentifier;
    const AttributeRead read = environment_.accessibility->copyAttribute(
        AccessibilityElement::application(pid), ax::attribute::focusedWindow);
    if (!read.succeeded()) return std::nullopt;
    const AccessibilityElement* element = read.get<AccessibilityElement>();
    if (element == nullptr || !element->isWindow()) return std::nullopt;
    return FocusedWindow{pid, *element};
}

bool RestoreFocusKeeper::noteUser(std::optional<FocusedWindow>& user,
                                  const std::vector<WindowIdentifier>& restored) const {
    const auto now = focused();
    // On false `user` keeps its earlier value, so a focus that a restored window took does not
    // wipe out the window noted before.
    if (!now || isRestoredWindow(*now, restored)) return false;
    user = now;
    return true;
}

void RestoreFocusKeeper::giveBack(const FocusedWindow& user,
                                  const std::vector<WindowIdentifier>& restored) const {
    // If the user's own window is among the restored ones, the focus has nowhere else to go back
    // to.
    if (restored.empty() || isRestoredWindow(user, restored)) return;
    const ContinuousInstant deadline = environment_.clock->continuousNow() + kRestoreFocusWait;
    for (;;) {
        const std::optional<FocusedWindow> now = focused();
        if (now && isRestoredWindow(*now, restored)) break;
        // Anywhere else than where it was, the user moved it; nowhere, the window manager may be handing it
        // on.
        if (now && !(*now == user)) return;
        // Checked after the look, so the focus is read at least once. Running out of time means
        // that no restored window was seen with the focus, and nothing is written.
        if (environment_.clock->continuousNow() >= deadline) return;
        environment_.sleeper->sleep(kRestoreFocusInterval);
    }
    const AXError error =
        environment_.accessibility->setAttribute(AccessibilityElement::application(user.processIdentifier),
                                                 ax::attribute::focusedWindow, user.element);
    if (error != AXError::success)
        logging::windowing().notice("Could not give the focus back after a restore: error %{public}d",
                                    static_cast<int>(error));
}

}  // namespace quorvane
