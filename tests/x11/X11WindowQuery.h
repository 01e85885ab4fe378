#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::x11test {

// The root window's pixels (0xRRGGBB) in a rectangle (x, y, width, height), row by row; empty when they
// cannot be read. Depth 24 in 32 bits a pixel, as the rig's screens have it.
inline std::vector<std::uint32_t> screenPixels(xcb_connection_t* connection, const std::array<int, 4>& box) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    auto* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(box[0]),
                      static_cast<std::int16_t>(box[1]), static_cast<std::uint16_t>(box[2]),
                      static_cast<std::uint16_t>(box[3]), ~0u),
        nullptr);
    std::vector<std::uint32_t> pixels;
    if (reply != nullptr &&
        static_cast<std::size_t>(xcb_get_image_data_length(reply)) == std::size_t(box[2] * box[3]) * 4) {
        pixels.resize(static_cast<std::size_t>(box[2] * box[3]));
        std::memcpy(pixels.data(), xcb_get_image_data(reply), pixels.size() * 4);
        for (std::uint32_t& pixel : pixels) pixel &= 0xffffff;
    }
    std::free(reply);
    return pixels;
}

// The WCAG contrast ratio of two 0xRRGGBB colours, from 1 to 21: the lighter one's relative luminance
// plus 0.05 over the darker one's.
inline double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const auto luminance = [](std::uint32_t rgb) {
        const auto channel = [](std::uint32_t value) {
            const double c = static_cast<double>(value & 0xff) / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A connection of the test's own that reads what the server says of a window: the state an overlay of
// ours must keep (outside the window manager, never focused), the stacking order, the work area and the
// frames of a program's windows.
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

    // The keys the server has down, by keycode (QueryKeymap).
    std::vector<std::uint8_t> keysDown() {
        auto* reply = xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
        std::vector<std::uint8_t> down;
        for (unsigned key = 0; reply != nullptr && key < 256; ++key)
            if ((reply->keys[key / 8] & (1u << (key % 8))) != 0)
                down.push_back(static_cast<std::uint8_t>(key));
        std::free(reply);
        return down;
    }

    // Whether this client could grab the keyboard now, as a menu or a screen lock does (released at once).
    bool keyboardGrabbable() {
        auto* reply = xcb_grab_keyboard_reply(connection_,
                                              xcb_grab_keyboard(connection_, 0, root(), XCB_CURRENT_TIME,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                              nullptr);
        const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (grabbed) xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return grabbed;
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

    // Whether the pointer is inside the window: it is among the windows under the pointer from the root down.
    bool underPointer(xcb_window_t window) {
        xcb_window_t parent = root();
        for (int depth = 0; depth < 8 && parent != XCB_NONE; ++depth) {
            auto* reply =
                xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, parent), nullptr);
            parent = reply != nullptr ? reply->child : xcb_window_t{XCB_NONE};
            std::free(reply);
            if (parent == window) return true;
        }
        return false;
    }

    // Whether the pointer is on the frame the window manager put around the window (its title bar, a border)
    // and not on the window itself.
    bool onFrameOf(xcb_window_t window) {
        auto* pointer = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root()), nullptr);
        const xcb_window_t frame = pointer != nullptr ? pointer->child : xcb_window_t{XCB_NONE};
        std::free(pointer);
        if (frame == XCB_NONE || frame == window || underPointer(window)) return false;
        for (xcb_window_t ancestor = window; ancestor != XCB_NONE && ancestor != root();) {
            auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, ancestor), nullptr);
            ancestor = tree != nullptr ? tree->parent : xcb_window_t{XCB_NONE};
            std::free(tree);
            if (ancestor == frame) return true;
        }
        return false;
    }

    // The managed windows from the bottom of the stack to its top (_NET_CLIENT_LIST_STACKING).
    std::vector<xcb_window_t> stacking() { return rootWindows("_NET_CLIENT_LIST_STACKING"); }

    // The screen's pixels in a rectangle (x, y, width, height), as `screenPixels` reads them.
    std::vector<std::uint32_t> pixels(const std::array<int, 4>& box) {
        return screenPixels(connection_, box);
    }

    // x, y, width and height of the first desktop's work area (_NET_WORKAREA): the root less the panels.
    std::optional<std::array<int, 4>> workArea() {
        const auto values = cardinals(root(), "_NET_WORKAREA");
        if (values.size() < 4) return std::nullopt;
        return std::array<int, 4>{static_cast<int>(values[0]), static_cast<int>(values[1]),
                                  static_cast<int>(values[2]), static_cast<int>(values[3])};
    }

    // The window's outer frame in root coordinates (x, y, width, height): its own area, as xwininfo gives
    // it, grown by the _NET_FRAME_EXTENTS the window manager set on it (none on a window it does not frame).
    std::optional<std::array<int, 4>> outerFrame(xcb_window_t window) {
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root(), 0, 0), nullptr);
        std::optional<std::array<int, 4>> frame;
        if (geometry != nullptr && origin != nullptr) {
            const auto extents = cardinals(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
            const auto extent = [&extents](std::size_t i) {
                return extents.size() == 4 ? static_cast<int>(extents[i]) : 0;
            };
            frame = {{origin->dst_x - extent(0), origin->dst_y - extent(2),
                      geometry->width + extent(0) + extent(1), geometry->height + extent(2) + extent(3)}};
        }
        std::free(geometry);
        std::free(origin);
        return frame;
    }

    // The window's title (_NET_WM_NAME).
    std::string title(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, intern("_NET_WM_NAME"), intern("UTF8_STRING"), 0, 256),
            nullptr);
        std::string text;
        if (reply != nullptr)
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return text;
    }

    // The viewable windows that name `pid` as their process (_NET_WM_PID), at most three levels below
    // the root (a framed window sits inside the window manager's frame).
    std::vector<xcb_window_t> viewableWindowsOf(std::uint32_t pid) {
        std::vector<xcb_window_t> found;
        collectWindowsOf(root(), pid, 3, found);
        return found;
    }

    // The windows titled exactly `title` anywhere in the tree, the viewable ones only unless `onlyViewable`
    // is false. A window destroyed while the walk runs is passed over; xdotool's search ends on one and
    // finds nothing, so a test waiting for a window to go would take any other window's closing for it.
    // The walk asks for a whole level of the tree at once, so it costs a few round trips, not a few per
    // window: a busy server answers it in time.
    std::vector<xcb_window_t> windowsTitled(const std::string& title, bool onlyViewable = true) {
        const xcb_atom_t name = intern("_NET_WM_NAME");
        const xcb_atom_t utf8 = intern("UTF8_STRING");
        std::vector<xcb_window_t> titled;
        std::vector<xcb_window_t> level{root()};
        while (!level.empty()) {
            std::vector<xcb_query_tree_cookie_t> trees;
            for (const xcb_window_t window : level) trees.push_back(xcb_query_tree(connection_, window));
            std::vector<xcb_window_t> children;
            for (const auto cookie : trees) {
                auto* tree = xcb_query_tree_reply(connection_, cookie, nullptr);
                if (tree == nullptr) continue;  // destroyed since its parent listed it
                const xcb_window_t* first = xcb_query_tree_children(tree);
                children.insert(children.end(), first, first + xcb_query_tree_children_length(tree));
                std::free(tree);
            }
            std::vector<xcb_get_property_cookie_t> titles;
            for (const xcb_window_t child : children)
                titles.push_back(xcb_get_property(connection_, 0, child, name, utf8, 0, 256));
            for (std::size_t i = 0; i < children.size(); ++i) {
                auto* reply = xcb_get_property_reply(connection_, titles[i], nullptr);
                if (reply != nullptr &&
                    std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                                     static_cast<std::size_t>(xcb_get_property_value_length(reply))) == title)
                    titled.push_back(children[i]);
                std::free(reply);
            }
            level = std::move(children);
        }
        if (!onlyViewable) return titled;
        std::vector<xcb_window_t> found;
        for (const xcb_window_t window : titled)
            if (viewable(window)) found.push_back(window);
        return found;
    }

private:
    void collectWindowsOf(xcb_window_t parent, std::uint32_t pid, int depth,
                          std::vector<xcb_window_t>& found) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
        if (tree == nullptr) return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            const auto owner = cardinals(children[i], "_NET_WM_PID");
            if (owner.size() == 1 && owner[0] == pid) {
                if (viewable(children[i])) found.push_back(children[i]);
            } else if (depth > 1) {
                collectWindowsOf(children[i], pid, depth - 1, found);
            }
        }
        std::free(tree);
    }
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, intern(name), XCB_ATOM_CARDINAL, 0, 64),
            nullptr);
        std::vector<std::uint32_t> values;
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    std::vector<xcb_window_t> rootWindows(const char* name) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root(), intern(name), XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        std::vector<xcb_window_t> windows;
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            windows.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return windows;
    }
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
    xcb_atom_t intern(const char* name) {
        if (const auto known = atoms_.find(name); known != atoms_.end()) return known->second;
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        if (atom != XCB_ATOM_NONE) atoms_.emplace(name, atom);
        return atom;
    }

    xcb_connection_t* connection_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

}  // namespace quorvane::x11test
