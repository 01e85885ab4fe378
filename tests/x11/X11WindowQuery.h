#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace quorvane::x11test {

// A connection of the test's own that reads what the server says of a window: the state an overlay of
// ours must keep (outside the window manager, never focused).
class XQuery {
public:
    explicit XQuery(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~XQuery() { xcb_disconnect(connection_); }
    XQuery(const XQuery&) = delete;
    XQuery& operator=(const XQuery&) = delete;

    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    std::optional<xcb_window_t> activeWindow() {
        const xcb_atom_t atom = intern("_NET_ACTIVE_WINDOW");
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root(), atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::optional<xcb_window_t> window;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
            window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return window;
    }

    // The window that has the input focus now.
    xcb_window_t focus() {
        auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t window = reply != nullptr ? reply->focus : xcb_window_t{XCB_NONE};
        std::free(reply);
        return window;
    }

    struct Attributes {
        bool overrideRedirect = false;
        bool viewable = false;
    };
    std::optional<Attributes> attributes(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        if (reply == nullptr) return std::nullopt;
        Attributes result{reply->override_redirect != 0, reply->map_state == XCB_MAP_STATE_VIEWABLE};
        std::free(reply);
        return result;
    }
    bool viewable(xcb_window_t window) {
        const auto read = attributes(window);
        return read && read->viewable;
    }

    // The input hint of WM_HINTS; none when the window sets no input hint.
    std::optional<bool> inputHint(xcb_window_t window) {
        xcb_icccm_wm_hints_t hints{};
        if (!xcb_icccm_get_wm_hints_reply(connection_, xcb_icccm_get_wm_hints(connection_, window), &hints,
                                          nullptr))
            return std::nullopt;
        if ((hints.flags & XCB_ICCCM_WM_HINT_INPUT) == 0) return std::nullopt;
        return hints.input != 0;
    }

private:
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
};

}  // namespace quorvane::x11test
