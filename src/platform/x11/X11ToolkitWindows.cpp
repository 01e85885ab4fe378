#include "platform/x11/X11ToolkitWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace quorvane {

void requestWindowManagerActivation(void* connection, std::uint32_t window) {
    auto* x = static_cast<xcb_connection_t*>(connection);
    if (x == nullptr || xcb_connection_has_error(x) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    if (screen == nullptr) return;
    constexpr std::string_view name = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (atom == nullptr) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom->atom;
    event.data.data32[0] = 2;
    std::free(atom);
    if (event.type == XCB_ATOM_NONE) return;
    xcb_send_event(x, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x);
}

bool systemTraySelectionOwned(void* connection) {
    auto* x = static_cast<xcb_connection_t*>(connection);
    if (x == nullptr || xcb_connection_has_error(x) != 0) return false;
    constexpr std::string_view name = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (atom == nullptr) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

std::optional<bool> toolkitFocusChange(const void* event) {
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(event);
    const auto type = focus->response_type & ~0x80;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) return std::nullopt;
    if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB) return std::nullopt;
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
        focus->detail == XCB_NOTIFY_DETAIL_NONE)
        return std::nullopt;
    if (type == XCB_FOCUS_OUT && focus->detail == XCB_NOTIFY_DETAIL_INFERIOR) return std::nullopt;
    return type == XCB_FOCUS_IN;
}

bool isToolkitFocusLoss(const void* event) {
    const auto* focus = static_cast<const xcb_focus_out_event_t*>(event);
    return (focus->response_type & ~0x80) == XCB_FOCUS_OUT && focus->detail != XCB_NOTIFY_DETAIL_POINTER;
}

}  // namespace quorvane
