/*
 * Decides whether a window may be controlled at all and, if so, whether it is tiled, floats or
 * stays out of the layout, and words each exclusion for the user. layoutDecision starts with
 * controlExclusion and adds stricter tests, so a window can be controllable and still take no
 * layout slot. The first failing test gives the reason, so the order of the tests decides what the
 * user reads.
 */
#include "model/WindowEligibilityPolicy.h"

#include <algorithm>

namespace quorvane {

std::string message(const WindowEligibilityExclusion& exclusion) {
    using Kind = WindowEligibilityExclusion::Kind;
    switch (exclusion.kind) {
        case Kind::unverifiedFullScreen:
            return "Full-screen state could not be verified.";
        case Kind::cannotMove:
            return "The window\u2019s position is not verified writable.";
        case Kind::cannotResize:
            return "The window\u2019s size is not verified writable.";
        case Kind::ownApplication:
            return "Quorvane\u2019s own windows are excluded.";
        case Kind::nonstandardWindow:
            return "Only standard application windows can be controlled.";
        case Kind::missingFrame:
            return "The window frame is unavailable.";
        case Kind::invalidFrame:
            return "The window frame must be finite and have positive size.";
        case Kind::unsupportedVisibility:
            return "The window is not a supported control target.";
        case Kind::nativeFullScreen:
            return "Native full-screen windows are excluded.";
        case Kind::minimized:
            return "Minimized windows do not occupy layout slots.";
    }
    // Each named case returns above, so this is reached only by a value outside the enumeration.
    return {};
}

std::optional<WindowEligibilityExclusion> WindowEligibilityPolicy::controlExclusion(
    const WindowAutomationMetadata& window) const {
    using Kind = WindowEligibilityExclusion::Kind;
    if (window.id.processIdentifier == ownProcessIdentifier)
        return WindowEligibilityExclusion{Kind::ownApplication};
    if (!isStandardApplicationWindow(window.role, window.subrole, window.accessibilityIdentifier))
        return WindowEligibilityExclusion{Kind::nonstandardWindow};
    // Must precede the test of the value: a failed or unknown query also holds false, which would
    // read as "not full screen".
    if (window.fullScreen.kind != WindowBooleanState::Kind::known)
        return WindowEligibilityExclusion::unverifiedFullScreen(window.fullScreen);
    if (window.fullScreen.value) return WindowEligibilityExclusion{Kind::nativeFullScreen};
    // Applies to minimised windows too: classify accepts them without a frame, but control does
    // not.
    if (!window.frame) return WindowEligibilityExclusion{Kind::missingFrame};
    if (!window.hasValidFrame()) return WindowEligibilityExclusion{Kind::invalidFrame};
    if (!isManageable(window.visibility)) return WindowEligibilityExclusion{Kind::unsupportedVisibility};
    return std::nullopt;
}

WindowLayoutDecision WindowEligibilityPolicy::layoutDecision(
    const WindowAutomationMetadata& window, WindowLayoutOverride layoutOverride,
    const std::vector<std::string>& floatingBundleIdentifiers) const {
    using Reason = WindowLayoutDecision::Reason;
    if (std::optional<WindowEligibilityExclusion> exclusion = controlExclusion(window))
        return WindowLayoutDecision::excluded(*exclusion);
    // Needed because isManageable accepts minimised windows, so controlExclusion lets them
    // through.
    if (window.isMinimized)
        return WindowLayoutDecision::excluded(
            WindowEligibilityExclusion{WindowEligibilityExclusion::Kind::minimized});
    // Compares the whole state, so a known "no" and an unanswered query both exclude the window,
    // and the payload tells them apart. A window that can neither move nor resize reports
    // cannotMove.
    if (window.movable != WindowBooleanState::known(true))
        return WindowLayoutDecision::excluded(WindowEligibilityExclusion::cannotMove(window.movable));
    if (window.resizable != WindowBooleanState::known(true))
        return WindowLayoutDecision::excluded(WindowEligibilityExclusion::cannotResize(window.resizable));
    // The override is read only after all exclusions, so choosing tiled cannot force an unsuitable
    // window into the layout.
    switch (layoutOverride) {
        case WindowLayoutOverride::floating:
            return WindowLayoutDecision::floating(Reason::windowOverride);
        case WindowLayoutOverride::tiled:
            return WindowLayoutDecision::tiled(Reason::windowOverride);
        case WindowLayoutOverride::automatic:
            break;
    }
    // The identifier must match a list entry exactly. A made-up one such as "unknown.412" is not
    // looked up, since a later process could get the same number.
    const bool floatsByApplication = window.hasPersistentBundleIdentifier &&
                                     std::ranges::find(floatingBundleIdentifiers, window.bundleIdentifier) !=
                                         floatingBundleIdentifiers.end();
    return floatsByApplication ? WindowLayoutDecision::floating(Reason::applicationDefault)
                               : WindowLayoutDecision::tiled(Reason::automatic);
}

}  // namespace quorvane
