#include "platform/x11/X11ToolkitWindows.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace quorvane {
namespace {

xcb_connection_t* toolkitConnection(void* connection) {
    auto* x = static_cast<xcb_connection_t*>(connection);
    return x != nullptr && xcb_connection_has_error(x) == 0 ? x : nullptr;
}

// XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internToolkitAtom(xcb_connection_t* x, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// A client message about `window` to the window manager, as EWMH requests go.
bool sendToToolkitWindowManager(xcb_connection_t* x, std::uint32_t window, std::string_view type,
                                std::uint32_t data0) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_atom_t atom = internToolkitAtom(x, type);
    if (screen == nullptr || atom == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom;
    event.data.data32[0] = data0;
    xcb_send_event(x, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x);
    return true;
}

}  // namespace

void requestWindowManagerActivation(void* connection, std::uint32_t window) {
    if (xcb_connection_t* x = toolkitConnection(connection))
        sendToToolkitWindowManager(x, window, "_NET_ACTIVE_WINDOW", 2);
}

bool systemTraySelectionOwned(void* connection) {
    xcb_connection_t* x = toolkitConnection(connection);
    if (x == nullptr) return false;
    const xcb_atom_t selection = internToolkitAtom(x, "_NET_SYSTEM_TRAY_S0");
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

bool isXwaylandConnection(void* connection) {
    xcb_connection_t* x = toolkitConnection(connection);
    if (x == nullptr) return false;
    constexpr std::string_view name = "XWAYLAND";
    xcb_query_extension_reply_t* extension = xcb_query_extension_reply(
        x, xcb_query_extension(x, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const bool present = extension != nullptr && extension->present != 0;
    std::free(extension);
    if (present) return true;
    // XWayland before 23.1 has no extension of its own; its RandR outputs are named XWAYLAND0, XWAYLAND1, …
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    if (screen == nullptr) return false;
    xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
        x, xcb_randr_get_screen_resources_current(x, screen->root), nullptr);
    if (resources == nullptr) return false;
    bool named = false;
    if (xcb_randr_get_screen_resources_current_outputs_length(resources) > 0) {
        const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
        xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
            x, xcb_randr_get_output_info(x, output, resources->config_timestamp), nullptr);
        if (info != nullptr) {
            const std::string_view outputName(
                reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info)));
            named = outputName.starts_with(name);
        }
        std::free(info);
    }
    std::free(resources);
    return named;
}

std::uint32_t toolkitAtom(void* connection, std::string_view name) {
    xcb_connection_t* x = toolkitConnection(connection);
    return x != nullptr ? internToolkitAtom(x, name) : xcb_atom_t{XCB_ATOM_NONE};
}

bool isPropertyChange(const void* event, std::uint32_t window, std::uint32_t atom) {
    const auto* change = static_cast<const xcb_property_notify_event_t*>(event);
    return (change->response_type & ~0x80) == XCB_PROPERTY_NOTIFY && change->window == window &&
           change->atom == atom;
}

void focusToolkitWindow(void* connection, std::uint32_t window) {
    if (xcb_connection_t* x = toolkitConnection(connection)) {
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(x);
    }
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
