/*
 * Builds window images by copying server pixmaps onto a Canvas in root pixels and scaling that
 * canvas to the requested size. captureWindow uses a canvas that matches one top-level, while
 * captureBackground fills one for a region and paints the wallpaper and then the stacked
 * top-levels onto it. Both use paintTopLevel, which names a window's pixmap, copies the overlap
 * and frees the pixmap. An X11Exchange holds the connection until it ends, so the helpers, which
 * open their own, are called with none open. The three coroutines work on the background pool;
 * hasCaptureAccess runs on the caller's thread.
 */
#include "platform/x11/SystemWindowImages.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "async/OnBackground.h"
#include "platform/x11/X11DesktopState.h"

namespace quorvane {
namespace {

// The top byte is the alpha, full here, so parts of a background that nothing covers come out
// opaque.
constexpr std::uint32_t kSolidFill = 0xFF303030;

// An image in root pixels being painted: `origin` is its top-left corner in root coordinates.
struct Canvas {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Rows from the top, `width` entries each. It has to be filled to width * height before the
    // first paint(), which writes by index.
    std::vector<std::uint32_t> pixels;
};

X11Deadline deadline(X11DesktopState& state) {
    return state.deadlineFor(AccessibilityElement::systemWide());
}

// Copies the part of `drawable` (whose top-left corner sits at root position (x, y)) that overlaps the
// canvas onto it; false when the server refused.
bool paint(X11DesktopState& state, Canvas& canvas, xcb_drawable_t drawable, int x, int y, int width,
           int height) {
    // The overlap in root coordinates. A canvas at x 100, 200 wide, and a drawable at x 250, 300
    // wide, share 250 to 300: 50 columns, read from the drawable's column 0 and written from
    // canvas column 150.
    const int left = std::max(canvas.x, x);
    const int top = std::max(canvas.y, y);
    const int right = std::min(canvas.x + canvas.width, x + width);
    const int bottom = std::min(canvas.y + canvas.height, y + height);
    // Nothing to copy counts as success, and returning here keeps empty or negative sizes out of
    // the request.
    if (right <= left || bottom <= top) return true;
    X11Exchange exchange(state.connection(), deadline(state));
    // The area is given in the drawable's own coordinates, hence the subtractions. It is cut to
    // the overlap because the server refuses an area that reaches outside a pixmap.
    const auto slot = exchange.expect(xcb_get_image(
        exchange.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(left - x),
        static_cast<std::int16_t>(top - y), static_cast<std::uint16_t>(right - left),
        static_cast<std::uint16_t>(bottom - top), ~0u));
    if (exchange.wait() != X11Status::answered) return false;
    auto* reply = const_cast<xcb_get_image_reply_t*>(exchange.reply<xcb_get_image_reply_t>(slot));
    if (reply == nullptr) return false;
    const int columns = right - left;
    const int rows = bottom - top;
    // 24- and 32-bit visuals use 4 bytes a pixel; anything else is not read.
    if (xcb_get_image_data_length(reply) < columns * rows * 4) return false;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
    const bool hasAlpha = reply->depth == 32;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::uint32_t pixel = data[row * columns + column];
            // The top byte carries no alpha at other depths, so it is set to opaque; 32-bit pixels
            // keep the alpha they came with.
            if (!hasAlpha) pixel |= 0xFF000000u;
            // On a canvas 200 wide, an overlap that starts 10 rows down and 150 columns in puts
            // its first pixel at 10 * 200 + 150 = 2150.
            const std::size_t target =
                static_cast<std::size_t>(top - canvas.y + row) * canvas.width + (left - canvas.x + column);
            canvas.pixels[target] = pixel;
        }
    }
    return true;
}

// Geometry can be asked of a pixmap as well as of a window. A drawable that no longer exists gives
// no reply and so an empty result.
std::optional<std::pair<int, int>> drawableSize(X11DesktopState& state, xcb_drawable_t drawable) {
    X11Exchange exchange(state.connection(), deadline(state));
    const auto slot = exchange.expect(xcb_get_geometry(exchange.raw(), drawable));
    if (exchange.wait() != X11Status::answered) return std::nullopt;
    const auto* reply = exchange.reply<xcb_get_geometry_reply_t>(slot);
    if (reply == nullptr) return std::nullopt;
    return std::pair<int, int>(reply->width, reply->height);
}

// Nearest-neighbour scaling to the requested pixel size.
WindowImage scaled(const Canvas& canvas, int width, int height) {
    WindowImage image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int row = 0; row < height; ++row) {
        // The division rounds down: 300 rows scaled to 100 take rows 0, 3, 6 and so on to 297, and
        // 2 rows scaled to 4 take 0, 0, 1, 1. The canvas needs at least one pixel, since an empty
        // one would give source row -1.
        const int sourceRow = std::min(canvas.height - 1, row * canvas.height / std::max(height, 1));
        for (int column = 0; column < width; ++column) {
            const int sourceColumn = std::min(canvas.width - 1, column * canvas.width / std::max(width, 1));
            image.pixels[static_cast<std::size_t>(row) * width + column] =
                canvas.pixels[static_cast<std::size_t>(sourceRow) * canvas.width + sourceColumn];
        }
    }
    return image;
}

// The root's child that holds `window` (its frame under a reparenting window manager).
std::optional<xcb_window_t> topLevelOf(X11DesktopState& state, xcb_window_t window) {
    // One round trip for each level climbed, with a bound of eight so that deep nesting ends in an
    // empty result instead of more requests.
    for (int depth = 0; depth < 8; ++depth) {
        X11Exchange exchange(state.connection(), deadline(state));
        const auto slot = exchange.expect(xcb_query_tree(exchange.raw(), window));
        if (exchange.wait() != X11Status::answered) return std::nullopt;
        const auto* reply = exchange.reply<xcb_query_tree_reply_t>(slot);
        if (reply == nullptr) return std::nullopt;
        // For a client inside a frame the first pass moves up to the frame, and the second finds
        // the root as its parent and returns the frame. An unmanaged window is returned by the
        // first pass.
        if (reply->parent == state.connection().root()) return window;
        window = reply->parent;
    }
    return std::nullopt;
}

// Position and size of the outer edge, border included, which is also the area that the window's
// named pixmap covers; paintTopLevel relies on the two agreeing.
struct TopLevel {
    xcb_window_t window = XCB_NONE;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A viewable, ordinary (not override-redirect) top-level's geometry in root coordinates, border included.
std::optional<TopLevel> viewableTopLevel(X11DesktopState& state, xcb_window_t window) {
    X11Exchange exchange(state.connection(), deadline(state));
    // Both requests go out before the one wait, so together they cost a single round trip.
    const auto attributes = exchange.expect(xcb_get_window_attributes(exchange.raw(), window));
    const auto geometry = exchange.expect(xcb_get_geometry(exchange.raw(), window));
    if (exchange.wait() != X11Status::answered) return std::nullopt;
    const auto* a = exchange.reply<xcb_get_window_attributes_reply_t>(attributes);
    const auto* g = exchange.reply<xcb_get_geometry_reply_t>(geometry);
    // Unmapped windows have no pixmap to name and input-only ones have no pixels.
    // Override-redirect windows, such as menus, tooltips and the overlay, are kept out of the
    // images.
    if (a == nullptr || g == nullptr || a->map_state != XCB_MAP_STATE_VIEWABLE ||
        a->_class == XCB_WINDOW_CLASS_INPUT_ONLY || a->override_redirect)
        return std::nullopt;
    // A window of 800 by 600 with a 2-pixel border becomes 804 by 604. The position needs no
    // change: the geometry already gives the border's outer corner, and the parent is the root.
    return TopLevel{window, g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
}

// The pixmap the compositing manager's redirection keeps for a top-level; freed by the caller.
std::optional<xcb_pixmap_t> namedPixmap(X11DesktopState& state, xcb_window_t window) {
    xcb_connection_t* raw = nullptr;
    xcb_pixmap_t pixmap = XCB_NONE;
    {
        X11Exchange exchange(state.connection(), deadline(state));
        raw = exchange.raw();
        // The client picks the id itself, so the request has no reply to read and its success
        // shows in the checked error alone.
        pixmap = xcb_generate_id(raw);
        exchange.expect(xcb_composite_name_window_pixmap_checked(raw, window, pixmap));
        // An answered exchange can still carry an error, for example when the window was unmapped
        // after its geometry was read.
        if (exchange.wait() != X11Status::answered || exchange.errorCode(0) != 0) return std::nullopt;
    }
    return pixmap;
}

// A named pixmap stays allocated on the server even after its window is resized or destroyed, so
// it has to be released here rather than left until the connection closes.
void freePixmap(X11DesktopState& state, xcb_pixmap_t pixmap) {
    X11Exchange exchange(state.connection(), deadline(state));
    exchange.expect(xcb_free_pixmap_checked(exchange.raw(), pixmap));
    exchange.wait();
}

// The pixmap is freed whether or not the copy worked, so callers have no cleanup of their own.
bool paintTopLevel(X11DesktopState& state, Canvas& canvas, const TopLevel& top) {
    const std::optional<xcb_pixmap_t> pixmap = namedPixmap(state, top.window);
    if (!pixmap) return false;
    const bool painted = paint(state, canvas, *pixmap, top.x, top.y, top.width, top.height);
    freePixmap(state, *pixmap);
    return painted;
}

}  // namespace

SystemWindowImages::SystemWindowImages(std::shared_ptr<X11DesktopState> state, WindowListReading& windowList,
                                       ScreenListing& screens, ScreenCaptureAccessChecking& compositing)
    : state_(std::move(state)), windowList_(windowList), screens_(screens), compositing_(compositing) {}

bool SystemWindowImages::hasCaptureAccess() {
    bool composite = false;
    {
        X11Exchange exchange(state_->connection(), deadline(*state_));
        // The server answers with the version it will use: 0.1 fails the test below, 0.2 and 0.4
        // pass.
        const auto slot = exchange.expect(xcb_composite_query_version(exchange.raw(), 0, 4));
        if (exchange.wait() != X11Status::answered) return false;
        const auto* reply = exchange.reply<xcb_composite_query_version_reply_t>(slot);
        // Named window pixmaps came with 0.2.
        composite = reply != nullptr && (reply->major_version > 0 || reply->minor_version >= 2);
    }
    // Asked after the block has ended its exchange, because a check such as
    // SystemScreenCaptureAccess opens exchanges on the same connection.
    return composite && compositing_.preflight();
}

Task<Expected<CapturableContent, WindowImageCaptureError>> SystemWindowImages::capturableContent() {
    // The lambda uses the object's members on a pool thread, so the object has to stay alive until
    // the task has finished.
    const auto read = [this]() -> Expected<CapturableContent, WindowImageCaptureError> {
        DesktopRead<std::vector<WindowListEntry>> windows = windowList_.onScreenWindows();
        if (!windows) return Unexpected(WindowImageCaptureError::failed);
        CapturableContent content;
        for (const WindowListEntry& entry : *windows)
            content.windows.push_back(
                {entry.number, entry.processIdentifier, entry.layer, true, entry.bounds});
        // The screens' frames are bottom-left; the primary screen's top edge is y = 0 in top-left space.
        const std::vector<PlatformScreen> screens = screens_.screens();
        // The first screen is taken as the primary one. If its top edge is at 1080, a screen above
        // it that reaches up to 1800 gets y = 1080 - 1800 = -720.
        const double primaryMaxY = screens.empty() ? 0 : screens.front().frame.maxY();
        for (const PlatformScreen& screen : screens) {
            content.displays.emplace_back(screen.frame.origin.x, primaryMaxY - screen.frame.maxY(),
                                          screen.frame.size.width, screen.frame.size.height);
        }
        return content;
    };
    co_return co_await onBackground(state_->pool, read);
}

Task<Expected<WindowImage, WindowImageCaptureError>> SystemWindowImages::captureBackground(
    Rect region, std::vector<std::uint32_t> excluded, int pixelWidth, int pixelHeight) {
    const auto read = [this, region, excluded = std::move(excluded), pixelWidth,
                       pixelHeight]() -> Expected<WindowImage, WindowImageCaptureError> {
        X11DesktopState& state = *state_;
        const Point origin = state.primaryOrigin();
        // The region is relative to the primary display and the canvas to the root, so the origin
        // is added. Fractions are dropped: a width of 100.7 gives 100 columns, and one below a
        // pixel gives 0, which the next check rejects.
        Canvas canvas{static_cast<int>(region.origin.x + origin.x),
                      static_cast<int>(region.origin.y + origin.y),
                      static_cast<int>(region.size.width),
                      static_cast<int>(region.size.height),
                      {}};
        if (canvas.width <= 0 || canvas.height <= 0) return Unexpected(WindowImageCaptureError::failed);
        canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, kSolidFill);

        // The desktop picture, when the desktop publishes one.
        const xcb_window_t root = state.connection().root();
        // Window ids copied from the reply, so that the exchange can end before painting starts.
        std::vector<xcb_window_t> stack;
        xcb_atom_t wallpaperAtom = XCB_NONE;
        {
            X11Exchange exchange(state.connection(), deadline(state));
            const char name[] = "_XROOTPMAP_ID";
            // The 1 asks for an existing atom only, so when no program ever set a wallpaper this
            // way the result is XCB_NONE. The length leaves out the terminating zero.
            const auto atom = exchange.expect(xcb_intern_atom(exchange.raw(), 1, sizeof name - 1, name));
            const auto tree = exchange.expect(xcb_query_tree(exchange.raw(), root));
            if (exchange.wait() != X11Status::answered) return Unexpected(WindowImageCaptureError::timedOut);
            auto* children =
                const_cast<xcb_query_tree_reply_t*>(exchange.reply<xcb_query_tree_reply_t>(tree));
            if (children == nullptr) return Unexpected(WindowImageCaptureError::failed);
            const xcb_window_t* list = xcb_query_tree_children(children);
            stack.assign(list, list + xcb_query_tree_children_length(children));  // bottom to top
            if (const auto* interned = exchange.reply<xcb_intern_atom_reply_t>(atom))
                wallpaperAtom = interned->atom;
        }
        // One exchange at a time: the connection is held until an exchange ends.
        std::optional<xcb_pixmap_t> wallpaper;
        // From here on a request that fails costs its part of the picture and not the whole
        // capture.
        if (wallpaperAtom != XCB_NONE) {
            X11Exchange exchange(state.connection(), deadline(state));
            const auto slot = exchange.expect(
                xcb_get_property(exchange.raw(), 0, root, wallpaperAtom, XCB_ATOM_PIXMAP, 0, 1));
            if (exchange.wait() == X11Status::answered) {
                auto* reply =
                    const_cast<xcb_get_property_reply_t*>(exchange.reply<xcb_get_property_reply_t>(slot));
                if (reply != nullptr && xcb_get_property_value_length(reply) >= 4)
                    wallpaper = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply));
            }
        }
        if (wallpaper) {
            // The property can outlive the pixmap it names; the size then comes back empty and the
            // solid fill stays.
            if (const auto size = drawableSize(state, *wallpaper))
                static_cast<void>(paint(state, canvas, *wallpaper, 0, 0, size->first, size->second));
        }

        // The stack holds the root's children, while the excluded ids may be clients inside
        // frames, so each is first translated to its top-level. One that cannot be resolved
        // excludes nothing.
        std::set<xcb_window_t> skipped;
        for (const std::uint32_t window : excluded) {
            if (const auto top = topLevelOf(state, window)) skipped.insert(*top);
        }
        // Painting replaces pixels without blending, so the order from bottom to top alone decides
        // which window shows where they overlap.
        for (const xcb_window_t window : stack) {
            if (skipped.contains(window)) continue;
            const std::optional<TopLevel> top = viewableTopLevel(state, window);
            // A window that cannot be read is left out; the rest of the picture still holds.
            if (top) static_cast<void>(paintTopLevel(state, canvas, *top));
        }
        return scaled(canvas, pixelWidth, pixelHeight);
    };
    co_return co_await onBackground(state_->pool, read);
}

Task<Expected<WindowImage, WindowImageCaptureError>> SystemWindowImages::captureWindow(std::uint32_t number,
                                                                                       int pixelWidth,
                                                                                       int pixelHeight) {
    const auto read = [this, number, pixelWidth,
                       pixelHeight]() -> Expected<WindowImage, WindowImageCaptureError> {
        X11DesktopState& state = *state_;
        // The number may be a client's id; the image is then of its whole frame, decorations
        // included.
        const std::optional<xcb_window_t> frame = topLevelOf(state, number);
        if (!frame) return Unexpected(WindowImageCaptureError::failed);
        const std::optional<TopLevel> top = viewableTopLevel(state, *frame);
        if (!top) return Unexpected(WindowImageCaptureError::failed);
        // The canvas matches the window exactly, so the overlap is all of it, even where the
        // window extends past the screen's edge.
        Canvas canvas{top->x, top->y, top->width, top->height, {}};
        canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, 0);
        // Unlike in a background, an unreadable window is an error here, as the picture would hold
        // nothing else.
        if (!paintTopLevel(state, canvas, *top)) return Unexpected(WindowImageCaptureError::failed);
        return scaled(canvas, pixelWidth, pixelHeight);
    };
    co_return co_await onBackground(state_->pool, read);
}

}  // namespace quorvane
