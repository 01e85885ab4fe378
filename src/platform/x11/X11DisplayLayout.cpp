#include "platform/x11/X11DisplayLayout.h"

#include <fmt/format.h>
#include <algorithm>

namespace quorvane {
namespace {

constexpr double defaultRefreshRate = 60;

double degreesOf(std::uint16_t rotation) {
    if ((rotation & 2) != 0) return 90;
    if ((rotation & 4) != 0) return 180;
    if ((rotation & 8) != 0) return 270;
    return 0;
}

bool isBuiltInName(const std::string& name) {
    return name.starts_with("eDP") || name.starts_with("LVDS") || name.starts_with("DSI");
}

const X11CrtcFacts* crtcOf(const X11DisplayFacts& facts, std::uint32_t crtc) {
    const auto found = std::find_if(facts.crtcs.begin(), facts.crtcs.end(),
                                    [&](const X11CrtcFacts& c) { return c.id == crtc; });
    return found != facts.crtcs.end() ? &*found : nullptr;
}

const X11OutputFacts* outputOf(const X11DisplayFacts& facts, std::uint32_t output) {
    const auto found = std::find_if(facts.outputs.begin(), facts.outputs.end(),
                                    [&](const X11OutputFacts& o) { return o.id == output; });
    return found != facts.outputs.end() ? &*found : nullptr;
}

// Bottom-left space relative to the primary area: x − P.x, P.maxY − r.maxY.
Rect bottomLeft(const Rect& area, const Rect& primary) {
    return Rect(area.origin.x - primary.origin.x, primary.maxY() - area.maxY(), area.size.width,
                area.size.height);
}

}  // namespace

Uuid displayUuidNamespace() {
    return *Uuid::parse("6B1F3E52-9C47-4D0A-8E3B-5A2D71C4F980");
}

Rect visibleArea(const Rect& monitor, const X11DisplayFacts& facts) {
    double left = monitor.minX();
    double right = monitor.maxX();
    double top = monitor.minY();
    double bottom = monitor.maxY();
    bool anyStrut = false;
    const double width = facts.rootSize.width;
    const double height = facts.rootSize.height;
    for (const X11Strut& s : facts.struts) {
        const auto span = [](std::uint32_t start, std::uint32_t end) {
            return std::max(0.0, static_cast<double>(end) - start + 1);
        };
        // Each reserved band, in root coordinates, with the edge it pushes.
        const Rect reserved[4] = {
            Rect(0, s[4], s[0], span(s[4], s[5])),                 // left
            Rect(width - s[1], s[6], s[1], span(s[6], s[7])),      // right
            Rect(s[8], 0, span(s[8], s[9]), s[2]),                 // top
            Rect(s[10], height - s[3], span(s[10], s[11]), s[3]),  // bottom
        };
        for (int edge = 0; edge < 4; ++edge) {
            const Rect& band = reserved[edge];
            if (band.isEmpty() || !band.intersects(monitor)) continue;
            // Struts count from the root's edges, so a dock on a farther monitor reserves a band across
            // the monitors in between. A band that covers this monitor from side to side belongs to
            // another monitor, or to none when it reaches past them all: it reserves nothing here.
            switch (edge) {
                case 0:
                    if (band.maxX() >= monitor.maxX()) continue;
                    left = std::max(left, band.maxX());
                    break;
                case 1:
                    if (band.minX() <= monitor.minX()) continue;
                    right = std::min(right, band.minX());
                    break;
                case 2:
                    if (band.maxY() >= monitor.maxY()) continue;
                    top = std::max(top, band.maxY());
                    break;
                default:
                    if (band.minY() <= monitor.minY()) continue;
                    bottom = std::min(bottom, band.minY());
                    break;
            }
            anyStrut = true;
        }
    }
    // Struts that leave less than a quarter of the monitor either way (docks on opposite edges that
    // overlap, values that wrap or cover the screen) leave no room to lay windows out in: the window
    // manager's work area decides then, under the same test, and the whole monitor last.
    const auto usable = [&](const Rect& area) {
        return !area.isNull() && !area.isEmpty() && area.size.width >= monitor.size.width / 4 &&
               area.size.height >= monitor.size.height / 4;
    };
    if (anyStrut && right > left && bottom > top) {
        const Rect area(left, top, right - left, bottom - top);
        if (usable(area)) return area;
    }
    if (facts.workArea) {
        const Rect inside = facts.workArea->intersection(monitor);
        if (usable(inside)) return inside;
    }
    return monitor;
}

X11DisplayLayout assembleDisplayLayout(const X11DisplayFacts& facts, UuidGenerating& uuids) {
    X11DisplayLayout layout;
    // The outputs that show a picture: connected, on a CRTC the server listed.
    std::vector<std::pair<const X11OutputFacts*, const X11CrtcFacts*>> shown;
    for (const auto& output : facts.outputs) {
        if (!output.connected || output.crtc == 0) continue;
        if (const X11CrtcFacts* crtc = crtcOf(facts, output.crtc)) shown.emplace_back(&output, crtc);
    }
    const auto isShown = [&](std::uint32_t output) {
        return std::any_of(shown.begin(), shown.end(), [&](const auto& s) { return s.first->id == output; });
    };

    // A monitor is a screen through its first output that shows a picture; that output's display is
    // the screen's. A monitor with none is no screen: its outputs were unplugged while the server still
    // drives their CRTCs, or it was defined without outputs. A second monitor claiming the same output
    // is dropped too, so that no two screens share a display.
    std::vector<std::pair<const X11MonitorFacts*, std::uint32_t>> monitors;  // monitor, its display
    for (const auto& monitor : facts.monitors) {
        const auto lead = std::find_if(monitor.outputs.begin(), monitor.outputs.end(), isShown);
        if (lead == monitor.outputs.end()) continue;
        const bool taken = std::any_of(monitors.begin(), monitors.end(),
                                       [&](const auto& earlier) { return earlier.second == *lead; });
        if (!taken) monitors.emplace_back(&monitor, *lead);
    }
    const auto leads = [&](std::uint32_t output) {
        return std::any_of(monitors.begin(), monitors.end(),
                           [&](const auto& m) { return m.second == output; });
    };

    // Online displays. Outputs showing the same area form a mirror set; its master is the first of them
    // that leads a monitor, and the others mirror it. An area that leads no monitor is no display: its
    // output is a further tile of a monitor spanning several outputs, which the monitor's first output
    // already stands for, or it is in no active monitor at all. Listing it as a display of its own
    // would leave a display without a screen; listing it as a mirror would mark a plain arrangement as
    // mirrored.
    for (const auto& [output, crtc] : shown) {
        const auto sameArea = [&](const auto& other) { return other.second->area == crtc->area; };
        const auto master = std::find_if(shown.begin(), shown.end(), [&](const auto& other) {
            return sameArea(other) && leads(other.first->id);
        });
        if (master == shown.end()) continue;
        OnlineDisplay display;
        display.displayID = output->id;
        display.isBuiltIn = output->panelConnector || isBuiltInName(output->name);
        display.rotation = degreesOf(crtc->rotation);
        if (output->edid) {
            const X11EdidIdentity& edid = *output->edid;
            display.vendor = edid.vendor;
            display.model = edid.model;
            display.serial = edid.serial;
            display.uuid = uuids.makeNameBased(displayUuidNamespace(),
                                               fmt::format("{:04X}:{:04X}:{:08X}:{}", edid.vendor, edid.model,
                                                           edid.serial, edid.serialText));
        }
        display.isInMirrorSet = std::count_if(shown.begin(), shown.end(), sameArea) > 1;
        if (master->first != output) display.mirrorsDisplayID = master->first->id;
        layout.online.push_back(display);
    }

    // Screens: the primary monitor first; a monitor whose display mirrors another is no screen.
    std::erase_if(monitors, [&](const auto& monitor) {
        return std::any_of(layout.online.begin(), layout.online.end(), [&](const OnlineDisplay& d) {
            return d.displayID == monitor.second && d.mirrorsDisplayID.has_value();
        });
    });
    std::stable_partition(monitors.begin(), monitors.end(), [](const auto& m) { return m.first->primary; });
    if (monitors.empty()) return layout;
    const Rect primary = monitors.front().first->area;
    for (const auto& [monitor, displayID] : monitors) {
        const X11OutputFacts& output = *outputOf(facts, displayID);
        PlatformScreen screen;
        screen.number = output.id;
        screen.name =
            output.edid && !output.edid->productName.empty() ? output.edid->productName : output.name;
        if (const X11CrtcFacts* crtc = crtcOf(facts, output.crtc); crtc && crtc->refreshRate) {
            screen.maximumRefreshRate = *crtc->refreshRate;
        }
        if (!(screen.maximumRefreshRate > 0)) screen.maximumRefreshRate = defaultRefreshRate;
        screen.frame = bottomLeft(monitor->area, primary);
        screen.visibleFrame = bottomLeft(visibleArea(monitor->area, facts), primary);
        screen.backingScale = 1;
        layout.screens.push_back(std::move(screen));
    }
    return layout;
}

}  // namespace quorvane
