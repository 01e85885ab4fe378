#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "async/Duration.h"
#include "async/WallTime.h"
#include "platform/AccessibilityNames.h"
#include "platform/ApplicationIcon.h"
#include "platform/Geometry.h"

namespace quorvane {

// Where the simulated desktop keeps the focus.
enum class SimFocusMode {
    // Each application has its focused window and one application is frontmost; minimising or restoring
    // a window moves no activation.
    application,
    // As under an X11 window manager, one window of the whole desktop is active: focusing, raising or
    // restoring a window activates its application and announces the window's focus (the system's own
    // restore only raises the window where the window manager `restoresWithoutFocus`, as the X11
    // backend's does under openbox and metacity), minimising a
    // window announces no focus change of its application, and minimising the active window hands the
    // activation to the frontmost window left. Activations that answer the system's own requests (the
    // accessibility writes and actions, `activate`) are marked self-caused.
    x11,
};

// How a simulated window's application reacts to writes.
struct SimWindowBehaviour {
    bool ignoresMoves = false;    // position writes are accepted and change nothing
    bool ignoresResizes = false;  // size writes are accepted and change nothing
    Duration moveDelay{};         // position writes land this much later
    Duration resizeDelay{};       // size writes land this much later
    Duration minimizeDelay{};     // minimise and restore writes take effect this much later

    friend bool operator==(const SimWindowBehaviour&, const SimWindowBehaviour&) = default;
};

// A simulated window: how it is created and, read back from the desktop, how it is now.
struct SimWindow {
    // The window sits on every desktop.
    static constexpr int allSpaces = -1;

    std::optional<std::string> title{};
    std::optional<std::string> role = std::string(ax::role::window);
    std::optional<std::string> subrole = std::string(ax::subrole::standardWindow);
    std::optional<std::string> identifier{};
    std::optional<std::string> document{};
    Rect frame{100, 100, 800, 600};
    bool minimized = false;
    bool fullScreen = false;
    bool fullScreenSupported = true;  // false: AXFullScreen is unsupported
    bool positionSettable = true;
    bool sizeSettable = true;
    bool minimizedSettable = true;
    bool fullScreenSettable = true;
    // Maximised by the window manager: the frame it had before, which it returns to when the window leaves
    // that state. A window manager keeps a maximised window at its work area's size: it ignores position
    // and size writes until the window leaves that state (a write of AXMaximized false).
    std::optional<Rect> frameBeforeMaximizing{};
    // Sizes written are clamped to [minimumSize, maximumSize] and then rounded down to
    // minimumSize + k × sizeStep in each dimension whose step is positive.
    Size minimumSize{0, 0};
    Size maximumSize{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    Size sizeStep{0, 0};
    // Positions and sizes written land on whole pixels, as an X server keeps them: the origin and the size
    // each rounded to the nearest, halves away from zero.
    bool wholePixels = false;
    int space = 0;
    int layer = 0;
    double alpha = 1;
    std::optional<std::uint32_t> windowNumber{};  // none: a fresh non-zero number
    SimWindowBehaviour behaviour{};

    friend bool operator==(const SimWindow&, const SimWindow&) = default;
};

// A simulated running application.
struct SimApplication {
    std::int32_t pid = 0;                     // 0: the next free process identifier
    std::optional<std::string> identifier{};  // none: "unknown.<pid>", not persistent
    std::optional<std::string> name{};
    bool hidden = false;
    bool regular = true;
    std::optional<WallTime> launchDate{};         // none: the clock's date when the application appears
    std::optional<bool> enhancedUserInterface{};  // none: the attribute is unsupported
    std::vector<ApplicationIconPixels> icons{};   // the sizes its windows carry

    friend bool operator==(const SimApplication&, const SimApplication&) = default;
};

// An application that launching its identifier starts.
struct SimInstallableApplication {
    SimApplication application{};            // its identifier is the one to launch
    std::vector<SimWindow> windows{};        // opened as the application starts
    Duration launchDelay{};                  // from the launch request until it runs
    std::optional<int> failureCode{};        // the launch fails with this system error number instead
    std::optional<std::string> entryIcon{};  // its desktop entry's Icon
};

}  // namespace quorvane
