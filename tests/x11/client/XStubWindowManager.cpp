// A window manager for the X tests that offers as little as some do: it takes the screen's WM_S0
// selection and the root's substructure redirect, announces itself as "Stub WM" through a supporting-check
// window, and lists in _NET_SUPPORTED only the active window and the window state (full screen) — no client
// list and no hidden state. It maps every window that asks, grants every configure request and sets
// _NET_ACTIVE_WINDOW on a request, but keeps no list of its windows and never minimises one. It prints
// "ready" once it is in charge, and runs until its X connection closes or it is killed.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

}  // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) != 0) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;

    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* refused =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &redirect));
    if (refused != nullptr) {
        std::fprintf(stderr, "another window manager runs\n");
        return 1;
    }

    const xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t supportingCheck = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    for (const xcb_window_t window : {root, check})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, supportingCheck, XCB_ATOM_WINDOW, 32, 1,
                            &check);
    const std::string name = "Stub WM";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    const std::vector<xcb_atom_t> supported{supportingCheck, activeWindow, atom(c, "_NET_WM_STATE"),
                                            atom(c, "_NET_WM_STATE_FULLSCREEN")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(supported.size()), supported.data());
    xcb_set_selection_owner(c, check, atom(c, "WM_S" + std::to_string(screenNumber)), XCB_CURRENT_TIME);
    xcb_get_input_focus_reply_t* synced = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(synced);
    std::puts("ready");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST: {
                const auto* request = reinterpret_cast<xcb_map_request_event_t*>(event);
                xcb_map_window(c, request->window);
                break;
            }
            case XCB_CONFIGURE_REQUEST: {
                const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
                std::vector<std::uint32_t> values;
                const std::uint16_t mask = request->value_mask;
                if ((mask & XCB_CONFIG_WINDOW_X) != 0)
                    values.push_back(static_cast<std::uint32_t>(request->x));
                if ((mask & XCB_CONFIG_WINDOW_Y) != 0)
                    values.push_back(static_cast<std::uint32_t>(request->y));
                if ((mask & XCB_CONFIG_WINDOW_WIDTH) != 0) values.push_back(request->width);
                if ((mask & XCB_CONFIG_WINDOW_HEIGHT) != 0) values.push_back(request->height);
                if ((mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) != 0) values.push_back(request->border_width);
                if ((mask & XCB_CONFIG_WINDOW_SIBLING) != 0) values.push_back(request->sibling);
                if ((mask & XCB_CONFIG_WINDOW_STACK_MODE) != 0) values.push_back(request->stack_mode);
                xcb_configure_window(c, request->window, mask, values.data());
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == activeWindow) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, activeWindow, XCB_ATOM_WINDOW, 32, 1,
                                        &message->window);
                    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, message->window, XCB_CURRENT_TIME);
                }
                break;
            }
            default:
                break;
        }
        std::free(event);
        xcb_flush(c);
    }
    return 0;
}
