// A system tray for the X tests: a dock window along the top or the bottom edge of the screen that
// reserves its height with a strut, owns the _NET_SYSTEM_TRAY_S0 selection, and docks every icon that
// asks (SYSTEM_TRAY_REQUEST_DOCK) at its right end, 24 × 24, newest leftmost. It prints "ready" once it
// owns the selection and "docked <x> <y>" (root coordinates of the icon) for each icon, and runs until
// its X connection closes or it is killed. The input line "background <rrggbb>" paints the bar in that
// colour and has its icons drawn again over it, answering "ok" once the server has it, as a panel does
// when its theme changes.
//
// Options: --bottom (the bottom edge; default the top).
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t barHeight = 24;
constexpr std::uint16_t iconSide = 24;
constexpr std::uint32_t requestDock = 0;
constexpr std::uint32_t embeddedNotify = 0;

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

void setCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  const std::uint32_t* values, std::uint32_t count) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, count, values);
}

}  // namespace

int main(int argc, char** argv) {
    const bool bottom = argc > 1 && std::strcmp(argv[1], "--bottom") == 0;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) != 0) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint16_t width = screen->width_in_pixels;
    const std::int16_t y = bottom ? static_cast<std::int16_t>(screen->height_in_pixels - barHeight) : 0;

    const xcb_window_t bar = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->black_pixel,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, bar, screen->root, 0, y, width, barHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t cardinal = XCB_ATOM_CARDINAL;
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    setCardinals(c, bar, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, &dock, 1);
    // left, right, top, bottom, then the start and end of each.
    std::uint32_t strut[12] = {};
    if (bottom) {
        strut[3] = barHeight;
        strut[11] = width - 1u;
    } else {
        strut[2] = barHeight;
        strut[9] = width - 1u;
    }
    setCardinals(c, bar, atom(c, "_NET_WM_STRUT_PARTIAL"), cardinal, strut, 12);
    setCardinals(c, bar, atom(c, "_NET_WM_STRUT"), cardinal, strut, 4);
    const std::uint32_t horizontal = 0;
    setCardinals(c, bar, atom(c, "_NET_SYSTEM_TRAY_ORIENTATION"), cardinal, &horizontal, 1);
    const xcb_visualid_t visual = screen->root_visual;
    setCardinals(c, bar, atom(c, "_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID, &visual, 1);
    // The position is the program's: the window manager keeps the bar at the edge.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
    hints[1] = 0;
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = width;
    hints[4] = barHeight;
    setCardinals(c, bar, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, hints, 18);
    xcb_map_window(c, bar);

    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const xcb_atom_t selection = atom(c, selectionName);
    const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t xembed = atom(c, "_XEMBED");
    xcb_set_selection_owner(c, bar, selection, XCB_CURRENT_TIME);
    // Tells waiting icons that a tray is here.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = atom(c, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = bar;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<xcb_window_t> icons;
    std::string pending;
    bool input = true;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == opcode && message->data.data32[1] == requestDock) {
                    const xcb_window_t icon = message->data.data32[2];
                    icons.push_back(icon);
                    const auto x =
                        static_cast<std::int16_t>(width - static_cast<int>(icons.size()) * iconSide);
                    xcb_reparent_window(c, icon, bar, x, 0);
                    const std::uint32_t size[] = {iconSide, iconSide};
                    xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                    xcb_map_window(c, icon);
                    xcb_client_message_event_t notify{};
                    notify.response_type = XCB_CLIENT_MESSAGE;
                    notify.format = 32;
                    notify.window = icon;
                    notify.type = xembed;
                    notify.data.data32[0] = XCB_CURRENT_TIME;
                    notify.data.data32[1] = embeddedNotify;
                    notify.data.data32[3] = bar;
                    notify.data.data32[4] = 0;
                    xcb_send_event(c, 0, icon, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char*>(&notify));
                    xcb_flush(c);
                    std::printf("docked %d %d\n", x + iconSide / 2, y + iconSide / 2);
                    std::fflush(stdout);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c) != 0) break;
        // Without an input the bar keeps docking until it is killed.
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {input ? 0 : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) break;
        if ((fds[1].revents & (POLLIN | POLLHUP)) == 0) continue;
        char buffer[256];
        const ssize_t count = ::read(0, buffer, sizeof buffer);
        if (count <= 0) {
            input = false;
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::istringstream line(pending.substr(0, end));
            pending.erase(0, end + 1);
            std::string command, colour;
            line >> command >> colour;
            if (command != "background" || colour.size() != 6) {
                std::printf("error unknown command\n");
                std::fflush(stdout);
                continue;
            }
            // The rig's screens are TrueColor at depth 24: a pixel is its 0xRRGGBB.
            const std::uint32_t pixel = static_cast<std::uint32_t>(std::strtoul(colour.c_str(), nullptr, 16));
            xcb_change_window_attributes(c, bar, XCB_CW_BACK_PIXEL, &pixel);
            xcb_clear_area(c, 0, bar, 0, 0, 0, 0);
            for (const xcb_window_t icon : icons) xcb_clear_area(c, 1, icon, 0, 0, 0, 0);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::printf("ok\n");
            std::fflush(stdout);
        }
    }
    xcb_disconnect(c);
    return 0;
}
