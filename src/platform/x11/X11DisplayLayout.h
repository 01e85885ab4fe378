#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/OnlineDisplayListing.h"
#include "platform/ScreenListing.h"
#include "platform/UuidGenerating.h"
#include "platform/x11/X11Edid.h"

namespace quorvane {

// What one RandR pass read, in root coordinates (y down), before it becomes screens and displays.
struct X11OutputFacts {
    std::uint32_t id = 0;  // the output's XID: the display's runtime ID
    std::string name;      // "DUMMY0", "eDP-1", ...
    bool connected = false;
    std::uint32_t crtc = 0;  // 0: none, the output shows nothing
    std::optional<X11EdidIdentity> edid;
    bool panelConnector = false;  // its ConnectorType says "Panel"
};

struct X11CrtcFacts {
    std::uint32_t id = 0;
    Rect area;
    std::uint16_t rotation = 1;  // RandR rotation bits: 1, 2, 4, 8 = 0°, 90°, 180°, 270°
    std::optional<double> refreshRate;
};

struct X11MonitorFacts {
    Rect area;
    bool primary = false;
    std::vector<std::uint32_t> outputs;
};

// _NET_WM_STRUT_PARTIAL of a window (a plain _NET_WM_STRUT spans whole edges): left, right, top, bottom,
// then the start and end of each along its edge.
using X11Strut = std::array<std::uint32_t, 12>;

struct X11DisplayFacts {
    std::vector<X11OutputFacts> outputs;  // the server's order
    std::vector<X11CrtcFacts> crtcs;
    std::vector<X11MonitorFacts> monitors;  // the active monitors
    Size rootSize;
    std::vector<X11Strut> struts;
    std::optional<Rect> workArea;  // _NET_WORKAREA of the current desktop
};

// The screens and online displays of one pass, or the X error code of a request that failed.
struct X11DisplayLayout {
    std::optional<std::int32_t> error;
    std::vector<PlatformScreen> screens;
    std::vector<OnlineDisplay> online;

    friend bool operator==(const X11DisplayLayout&, const X11DisplayLayout&) = default;
};

// The fixed namespace of display UUIDs made from EDID facts.
Uuid displayUuidNamespace();

// Screens and online displays that agree: every screen's number is an online display, and every online
// display that mirrors nothing has a screen. Screens: the active monitors with an output that is
// connected and has a CRTC, the primary first, less those that mirror another; a screen's number is
// that output's; frames in bottom-left space relative to the primary. Online displays: those outputs,
// less the further tiles of a monitor spanning several; outputs showing one area form a mirror set
// whose master leads a monitor. UUIDs are name-based from the EDID.
X11DisplayLayout assembleDisplayLayout(const X11DisplayFacts& facts, UuidGenerating& uuids);

// The monitor's area less the docks' struts that end inside it, else its intersection with the work
// area, else the monitor: always inside the monitor, and empty only when the monitor is.
Rect visibleArea(const Rect& monitor, const X11DisplayFacts& facts);

}  // namespace quorvane
