#include "platform/x11/X11DisplayReader.h"

#include <xcb/randr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <span>
#include <string_view>

namespace quorvane {
namespace {

constexpr std::uint32_t maximumWindows = 1 << 16;
constexpr std::uint32_t edidLongs = 256;  // 1 KiB: the base block and its extensions

template <class Reply>
std::span<const std::uint32_t> cardinals(const Reply* reply) {
    if (reply == nullptr || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    return {data, static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4};
}

}  // namespace

bool X11DisplayReader::prepare(X11Deadline deadline) {
    constexpr std::array<std::string_view, 8> names = {
        "_NET_WORKAREA", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT", "_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP",
        "EDID",          "ConnectorType",         "Panel"};
    std::array<xcb_atom_t*, 8> targets = {&workArea_,       &strutPartial_, &strut_,         &clientList_,
                                          &currentDesktop_, &edid_,         &connectorType_, &panel_};
    X11Exchange exchange(connection_, deadline);
    std::array<X11Exchange::Slot, 8> slots{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        slots[i] = exchange.expect(
            xcb_intern_atom(exchange.raw(), 0, static_cast<std::uint16_t>(names[i].size()), names[i].data()));
    }
    if (exchange.wait() != X11Status::answered) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto* reply = exchange.reply<xcb_intern_atom_reply_t>(slots[i]);
        if (reply == nullptr) return false;
        *targets[i] = reply->atom;
    }
    prepared_ = true;
    return true;
}

Expected<X11DisplayFacts, std::int32_t> X11DisplayReader::read(X11Deadline deadline, bool watch) {
    // Without the atoms a read would miss the EDIDs, the struts and the work area.
    if (!prepared_ && !prepare(deadline)) return Unexpected{noAnswer};
    X11DisplayFacts facts;
    const xcb_window_t root = connection_.root();
    std::vector<xcb_randr_output_t> outputs;
    std::vector<xcb_randr_crtc_t> crtcs;
    std::map<std::uint32_t, double> rates;  // by mode
    xcb_timestamp_t timestamp = 0;
    std::vector<xcb_window_t> clients;
    {
        X11Exchange exchange(connection_, deadline);
        auto* c = exchange.raw();
        const auto resourcesSlot = exchange.expect(xcb_randr_get_screen_resources_current(c, root));
        const auto monitorsSlot = exchange.expect(xcb_randr_get_monitors(c, root, 1));
        const auto geometrySlot = exchange.expect(xcb_get_geometry(c, root));
        const auto clientsSlot =
            exchange.expect(xcb_get_property(c, 0, root, clientList_, XCB_ATOM_WINDOW, 0, maximumWindows));
        const auto desktopSlot =
            exchange.expect(xcb_get_property(c, 0, root, currentDesktop_, XCB_ATOM_CARDINAL, 0, 1));
        const auto workAreaSlot =
            exchange.expect(xcb_get_property(c, 0, root, workArea_, XCB_ATOM_CARDINAL, 0, 4 * 1024));
        if (exchange.wait() != X11Status::answered) return Unexpected{noAnswer};
        for (const auto slot : {resourcesSlot, monitorsSlot, geometrySlot}) {
            if (const std::uint8_t code = exchange.errorCode(slot); code != 0)
                return Unexpected{std::int32_t{code}};
        }
        const auto* resources = exchange.reply<xcb_randr_get_screen_resources_current_reply_t>(resourcesSlot);
        const auto* monitors = exchange.reply<xcb_randr_get_monitors_reply_t>(monitorsSlot);
        const auto* geometry = exchange.reply<xcb_get_geometry_reply_t>(geometrySlot);
        if (resources == nullptr || monitors == nullptr || geometry == nullptr) return Unexpected{noAnswer};

        timestamp = resources->config_timestamp;
        const auto* outputList = xcb_randr_get_screen_resources_current_outputs(resources);
        outputs.assign(outputList,
                       outputList + xcb_randr_get_screen_resources_current_outputs_length(resources));
        const auto* crtcList = xcb_randr_get_screen_resources_current_crtcs(resources);
        crtcs.assign(crtcList, crtcList + xcb_randr_get_screen_resources_current_crtcs_length(resources));
        const auto* modes = xcb_randr_get_screen_resources_current_modes(resources);
        for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(resources); ++i) {
            const auto& mode = modes[i];
            const double frame = static_cast<double>(mode.htotal) * mode.vtotal;
            if (frame > 0 && mode.dot_clock > 0) rates[mode.id] = mode.dot_clock / frame;
        }
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem > 0;
             xcb_randr_monitor_info_next(&it)) {
            X11MonitorFacts monitor;
            monitor.area = Rect(it.data->x, it.data->y, it.data->width, it.data->height);
            monitor.primary = it.data->primary != 0;
            const auto* ids = xcb_randr_monitor_info_outputs(it.data);
            monitor.outputs.assign(ids, ids + xcb_randr_monitor_info_outputs_length(it.data));
            facts.monitors.push_back(std::move(monitor));
        }
        facts.rootSize = Size{static_cast<double>(geometry->width), static_cast<double>(geometry->height)};

        const auto list = cardinals(exchange.reply<xcb_get_property_reply_t>(clientsSlot));
        clients.assign(list.begin(), list.end());
        const auto desktop = cardinals(exchange.reply<xcb_get_property_reply_t>(desktopSlot));
        const auto areas = cardinals(exchange.reply<xcb_get_property_reply_t>(workAreaSlot));
        const std::size_t index = desktop.empty() ? 0 : desktop.front();
        if (areas.size() >= 4 * (index + 1)) {
            const auto area = areas.subspan(4 * index, 4);
            facts.workArea = Rect(area[0], area[1], area[2], area[3]);
        }
    }

    X11Exchange exchange(connection_, deadline);
    auto* c = exchange.raw();
    struct OutputSlots {
        X11Exchange::Slot info, edid, connector;
    };
    std::vector<OutputSlots> outputSlots;
    for (const auto output : outputs) {
        outputSlots.push_back({exchange.expect(xcb_randr_get_output_info(c, output, timestamp)),
                               exchange.expect(xcb_randr_get_output_property(
                                   c, output, edid_, XCB_GET_PROPERTY_TYPE_ANY, 0, edidLongs, 0, 0)),
                               exchange.expect(xcb_randr_get_output_property(c, output, connectorType_,
                                                                             XCB_ATOM_ATOM, 0, 1, 0, 0))});
    }
    std::vector<X11Exchange::Slot> crtcSlots;
    for (const auto crtc : crtcs)
        crtcSlots.push_back(exchange.expect(xcb_randr_get_crtc_info(c, crtc, timestamp)));
    std::vector<std::pair<X11Exchange::Slot, X11Exchange::Slot>> strutSlots;
    for (const auto window : clients) {
        if (watch) {
            const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
            exchange.expect(xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, mask));
        }
        strutSlots.emplace_back(
            exchange.expect(xcb_get_property(c, 0, window, strutPartial_, XCB_ATOM_CARDINAL, 0, 12)),
            exchange.expect(xcb_get_property(c, 0, window, strut_, XCB_ATOM_CARDINAL, 0, 4)));
    }
    if (exchange.wait() != X11Status::answered) return Unexpected{noAnswer};

    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (const std::uint8_t code = exchange.errorCode(outputSlots[i].info); code != 0) {
            return Unexpected{std::int32_t{code}};
        }
        const auto* info = exchange.reply<xcb_randr_get_output_info_reply_t>(outputSlots[i].info);
        if (info == nullptr) return Unexpected{noAnswer};
        X11OutputFacts output;
        output.id = outputs[i];
        output.name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                           static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info)));
        output.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
        output.crtc = info->crtc;
        if (const auto* edid = exchange.reply<xcb_randr_get_output_property_reply_t>(outputSlots[i].edid);
            edid != nullptr && edid->format == 8) {
            output.edid =
                parseEdid({xcb_randr_get_output_property_data(edid),
                           static_cast<std::size_t>(xcb_randr_get_output_property_data_length(edid))});
        }
        if (const auto* connector =
                exchange.reply<xcb_randr_get_output_property_reply_t>(outputSlots[i].connector);
            connector != nullptr && connector->format == 32 &&
            xcb_randr_get_output_property_data_length(connector) >= 4) {
            xcb_atom_t value = XCB_NONE;
            std::memcpy(&value, xcb_randr_get_output_property_data(connector), sizeof value);
            output.panelConnector = value == panel_;
        }
        facts.outputs.push_back(std::move(output));
    }
    for (std::size_t i = 0; i < crtcs.size(); ++i) {
        if (const std::uint8_t code = exchange.errorCode(crtcSlots[i]); code != 0)
            return Unexpected{std::int32_t{code}};
        const auto* info = exchange.reply<xcb_randr_get_crtc_info_reply_t>(crtcSlots[i]);
        if (info == nullptr) return Unexpected{noAnswer};
        X11CrtcFacts crtc;
        crtc.id = crtcs[i];
        crtc.area = Rect(info->x, info->y, info->width, info->height);
        crtc.rotation = info->rotation;
        if (const auto rate = rates.find(info->mode); rate != rates.end()) crtc.refreshRate = rate->second;
        facts.crtcs.push_back(crtc);
    }
    // A window gone since the list was read has no struts to count.
    for (const auto& [partialSlot, plainSlot] : strutSlots) {
        const auto partial = cardinals(exchange.reply<xcb_get_property_reply_t>(partialSlot));
        const auto plain = cardinals(exchange.reply<xcb_get_property_reply_t>(plainSlot));
        X11Strut strut{};
        if (partial.size() >= 12) {
            std::copy(partial.begin(), partial.begin() + 12, strut.begin());
        } else if (plain.size() >= 4) {
            std::copy(plain.begin(), plain.begin() + 4, strut.begin());
            const auto width = static_cast<std::uint32_t>(facts.rootSize.width);
            const auto height = static_cast<std::uint32_t>(facts.rootSize.height);
            strut[5] = strut[7] = height > 0 ? height - 1 : 0;
            strut[9] = strut[11] = width > 0 ? width - 1 : 0;
        } else {
            continue;
        }
        // Any width counts: a sum of the four would wrap to zero for values that wrap themselves.
        if (std::any_of(strut.begin(), strut.begin() + 4, [](std::uint32_t width) { return width > 0; }))
            facts.struts.push_back(strut);
    }
    return facts;
}

}  // namespace quorvane
