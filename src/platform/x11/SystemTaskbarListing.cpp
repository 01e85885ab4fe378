/*
 * Adds or removes a window's two skip states in one of two ways. prepareListing reads the state
 * property, edits the list and writes it back whole, while changeListing sends requests and leaves
 * the property itself alone.
 */
#include "platform/x11/SystemTaskbarListing.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "platform/x11/X11ClientMessages.h"
#include "platform/x11/X11DesktopState.h"

namespace quorvane {
namespace {

// More states than any window carries.
constexpr std::uint32_t kMaximumStates = 64;

}  // namespace

SystemTaskbarListing::SystemTaskbarListing(std::shared_ptr<X11DesktopState> state)
    : state_(std::move(state)) {}

void SystemTaskbarListing::prepareListing(std::uint64_t window, bool listed) {
    X11Connection& connection = state_->connection();
    const X11Deadline deadline = state_->deadlineFor(AccessibilityElement::systemWide());
    const auto id = static_cast<xcb_window_t>(window);
    const X11Atoms& atoms = connection.atoms();
    const xcb_atom_t property = atoms[X11Atom::netWmState];
    const xcb_atom_t skips[] = {atoms[X11Atom::netWmStateSkipTaskbar], atoms[X11Atom::netWmStateSkipPager]};

    std::vector<xcb_atom_t> states;
    {
        X11Exchange exchange(connection, deadline);
        const auto slot = exchange.expect(
            xcb_get_property(exchange.raw(), 0, id, property, XCB_ATOM_ATOM, 0, kMaximumStates));
        // Without the current states nothing is written, because the replacing write below would
        // drop those that others had set.
        if (exchange.wait() != X11Status::answered) return;
        const auto* reply = exchange.reply<xcb_get_property_reply_t>(slot);
        // A window that has gone is left alone.
        if (reply == nullptr) return;
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The value length is in bytes: 8 bytes are two atoms. An unset property has another
            // type and leaves the list empty.
            states.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
    }
    // The states say "skip", so listing a window removes them. With skip-taskbar already present
    // and `listed` false, just skip-pager is added, so repeating a call adds no duplicates.
    for (const xcb_atom_t skip : skips) {
        const auto found = std::find(states.begin(), states.end(), skip);
        if (listed && found != states.end()) states.erase(found);
        if (!listed && found == states.end()) states.push_back(skip);
    }
    X11Exchange exchange(connection, deadline);
    // With no state left the property is removed rather than written as an empty list.
    if (states.empty()) {
        exchange.expect(xcb_delete_property_checked(exchange.raw(), id, property));
    } else {
        exchange.expect(
            xcb_change_property_checked(exchange.raw(), XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM,
                                        32, static_cast<std::uint32_t>(states.size()), states.data()));
    }
    exchange.wait();
}

void SystemTaskbarListing::changeListing(std::uint64_t window, bool listed) {
    X11Exchange exchange(state_->connection(), state_->deadlineFor(AccessibilityElement::systemWide()));
    x11::requestTaskbarListing(exchange, static_cast<xcb_window_t>(window), listed);
    exchange.wait();
}

}  // namespace quorvane
