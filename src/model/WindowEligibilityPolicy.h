#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/WindowDescriptor.h"
#include "model/WindowMembership.h"

namespace quorvane {

// Why a window cannot be managed. Build with the named constructors; the three cases with a payload
// carry the query state that made the test fail.
struct WindowEligibilityExclusion {
    enum class Kind {
        unverifiedFullScreen,  // state
        cannotMove,            // state
        cannotResize,          // state
        ownApplication,
        nonstandardWindow,
        missingFrame,
        invalidFrame,
        unsupportedVisibility,
        nativeFullScreen,
        minimized,
    };

    Kind kind = Kind::ownApplication;
    WindowBooleanState state{};

    static WindowEligibilityExclusion unverifiedFullScreen(WindowBooleanState fullScreen) {
        return {Kind::unverifiedFullScreen, fullScreen};
    }
    static WindowEligibilityExclusion cannotMove(WindowBooleanState movable) {
        return {Kind::cannotMove, movable};
    }
    static WindowEligibilityExclusion cannotResize(WindowBooleanState resizable) {
        return {Kind::cannotResize, resizable};
    }

    friend bool operator==(const WindowEligibilityExclusion&, const WindowEligibilityExclusion&) = default;
};

// The user-facing sentence of an exclusion (independent of the payload).
std::string message(const WindowEligibilityExclusion& exclusion);

// How a window takes part in its project's layout.
struct WindowLayoutDecision {
    enum class Kind { tiled, floating, excluded };
    enum class Reason {
        windowOverride,      // the window's own override decided
        applicationDefault,  // the project floats the window's application
        automatic,           // no override and no application rule
    };

    Kind kind = Kind::tiled;
    Reason reason = Reason::automatic;       // tiled and floating only
    WindowEligibilityExclusion exclusion{};  // excluded only

    static WindowLayoutDecision tiled(Reason why) { return {Kind::tiled, why, {}}; }
    static WindowLayoutDecision floating(Reason why) { return {Kind::floating, why, {}}; }
    static WindowLayoutDecision excluded(WindowEligibilityExclusion why) {
        return {Kind::excluded, Reason::automatic, why};
    }

    friend bool operator==(const WindowLayoutDecision&, const WindowLayoutDecision&) = default;
};

// The one rule book for whether the system may touch a window and how it takes part in a layout.
struct WindowEligibilityPolicy {
    std::int32_t ownProcessIdentifier = 0;

    // Absent when the window may be controlled; else the first failing test of: own process,
    // standard window, full screen known, full screen off, frame present, frame valid, manageable.
    std::optional<WindowEligibilityExclusion> controlExclusion(const WindowAutomationMetadata& window) const;

    // The control tests, then minimised, movable and resizable known true; then the override, and for
    // automatic the project's floating applications (persistent bundle identifiers only).
    WindowLayoutDecision layoutDecision(const WindowAutomationMetadata& window,
                                        WindowLayoutOverride layoutOverride,
                                        const std::vector<std::string>& floatingBundleIdentifiers) const;
};

}  // namespace quorvane
