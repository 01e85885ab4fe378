#include "platform/x11/X11ClientMessages.h"

#include <array>
#include <cstdint>

namespace quorvane::x11 {
namespace {

constexpr std::uint32_t sourceApplication = 1;
constexpr std::uint32_t sourcePager = 2;
constexpr std::uint32_t iconicState = 3;
constexpr std::uint32_t stateRemove = 0;
constexpr std::uint32_t stateAdd = 1;
constexpr std::uint32_t stackAbove = 0;

void send(X11Exchange& exchange, xcb_window_t window, xcb_atom_t type,
          const std::array<std::uint32_t, 5>& data) {
    if (!exchange.holdsConnection()) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (std::size_t i = 0; i < data.size(); ++i) message.data.data32[i] = data[i];
    xcb_send_event(exchange.raw(), 0, exchange.connection().root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

xcb_atom_t atom(X11Exchange& exchange, X11Atom atom) {
    return exchange.connection().atoms()[atom];
}

}  // namespace

void requestMoveResize(X11Exchange& exchange, xcb_window_t window, const X11MoveResize& request) {
    std::uint32_t flags = static_cast<std::uint32_t>(request.gravity) | (sourcePager << 12);
    if (request.x) flags |= 1u << 8;
    if (request.y) flags |= 1u << 9;
    if (request.width) flags |= 1u << 10;
    if (request.height) flags |= 1u << 11;
    send(exchange, window, atom(exchange, X11Atom::netMoveresizeWindow),
         {flags, static_cast<std::uint32_t>(request.x.value_or(0)),
          static_cast<std::uint32_t>(request.y.value_or(0)), request.width.value_or(0),
          request.height.value_or(0)});
}

void requestActivation(X11Exchange& exchange, xcb_window_t window) {
    send(exchange, window, atom(exchange, X11Atom::netActiveWindow),
         {sourcePager, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
}

void requestRestore(X11Exchange& exchange, xcb_window_t window) {
    if (!exchange.holdsConnection()) return;
    send(exchange, window, atom(exchange, X11Atom::netWmState),
         {stateRemove, atom(exchange, X11Atom::netWmStateHidden), 0, sourcePager, 0});
    xcb_map_window(exchange.raw(), window);
    requestRaise(exchange, window);
}

bool restoresWithoutFocus(const std::optional<std::string>& windowManagerName) {
    return windowManagerName == "Openbox" || windowManagerName == "Metacity";
}

bool tilesUnmarkedWindows(const std::optional<std::string>& windowManagerName) {
    return windowManagerName == "i3";
}

void requestRaise(X11Exchange& exchange, xcb_window_t window) {
    send(exchange, window, atom(exchange, X11Atom::netRestackWindow),
         {sourcePager, XCB_NONE, stackAbove, 0, 0});
}

void requestIconify(X11Exchange& exchange, xcb_window_t window) {
    send(exchange, window, atom(exchange, X11Atom::wmChangeState), {iconicState, 0, 0, 0, 0});
}

void requestFullScreen(X11Exchange& exchange, xcb_window_t window, bool fullScreen) {
    send(exchange, window, atom(exchange, X11Atom::netWmState),
         {fullScreen ? stateAdd : stateRemove, atom(exchange, X11Atom::netWmStateFullscreen), 0, sourcePager,
          0});
}

void requestUnmaximize(X11Exchange& exchange, xcb_window_t window) {
    send(exchange, window, atom(exchange, X11Atom::netWmState),
         {stateRemove, atom(exchange, X11Atom::netWmStateMaximizedVert),
          atom(exchange, X11Atom::netWmStateMaximizedHorz), sourcePager, 0});
}

void requestTaskbarListing(X11Exchange& exchange, xcb_window_t window, bool listed) {
    // Listed means neither skip state.
    send(exchange, window, atom(exchange, X11Atom::netWmState),
         {listed ? stateRemove : stateAdd, atom(exchange, X11Atom::netWmStateSkipTaskbar),
          atom(exchange, X11Atom::netWmStateSkipPager), sourceApplication, 0});
}

}  // namespace quorvane::x11
