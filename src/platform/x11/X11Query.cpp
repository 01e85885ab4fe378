/*
 * Fetches chosen facts about the X root window and other windows by sending their requests
 * together and decoding the replies after a single wait. root, window and watch only send requests
 * and keep a slot for each one. run then waits, decodes the slots into root_ and windows_, and
 * spends further round trips only on windows whose frame has to be measured. The position of a
 * slot within its fact is the contract between window, which fills the slots, and collectWindow,
 * which reads them back by index, so both must change together. Results are read through rootState
 * and windowState once run has returned.
 */
#include "platform/x11/X11Query.h"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "platform/ForeignTextBounds.h"
#include "platform/x11/X11CompoundText.h"
#include "platform/x11/X11Text.h"

namespace quorvane {
namespace {

// How many 32-bit units of a text property are read; a longer text is cut at a character boundary. Titles
// and roles are read to the bound the system keeps of them, application identifiers one byte beyond the
// longest a reverse-DNS name may be (so a longer one is seen to be too long). WM_CLASS is read once per
// window, up to 64 KiB, so that a long instance name still leaves the class name after it; each of the
// two is then cut to the bound of application identifiers.
constexpr std::uint32_t windowTextLength = maximumWindowTextBytes / 4;
// The division rounds down, so the added unit takes the read past the bound whatever the
// remainder: a bound of 10 bytes gives 10 / 4 + 1 = 3 units, or 12 bytes.
constexpr std::uint32_t applicationIdLength = maximumApplicationIdentifierBytes / 4 + 1;
constexpr std::uint32_t classLength = 16384;
// A window or atom takes one unit, so this reads up to 16384 entries of a list.
constexpr std::uint32_t listLength = 16384;
// How far up the tree a window manager's frame window is looked for.
constexpr int frameDepth = 8;

// Yields an empty list for a failed request, a missing property (type XCB_NONE) or one of another
// format. A property whose type differs from the requested one also comes out empty, because the
// server then returns its real type but no data.
std::vector<std::uint32_t> values32(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32 || reply->type == XCB_NONE) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The length xcb reports is in bytes, hence the division: 12 bytes are 3 values.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
    return {data, data + count};
}

// Keeps "no value" apart from a value of 0, which matters for facts such as the desktop number.
std::optional<std::uint32_t> value32(const xcb_get_property_reply_t* reply) {
    const auto values = values32(reply);
    if (values.empty()) return std::nullopt;
    return values.front();
}

// A property that exists but holds nothing gives an empty string, not nullopt; the title and class
// decoding rely on that difference.
std::optional<std::string> bytes(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8 || reply->type == XCB_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
}

// Text in the encoding its property type names, up to the first NUL. A property longer than what was
// read ends at the last whole character.
std::optional<std::string> text(const xcb_get_property_reply_t* reply, const X11Atoms& atoms) {
    auto raw = bytes(reply);
    if (!raw) return std::nullopt;
    // Bytes left on the server mean that the last character read may be incomplete. This is passed
    // on to the decoders of multi-byte encodings; Latin-1 needs no such care, since each byte is a
    // whole character.
    bool cut = reply->bytes_after > 0;
    if (const auto end = raw->find('\0'); end != std::string::npos) {
        raw->resize(end);
        // A NUL inside the part that was read ends the text there, so whatever was left unread no
        // longer matters and the last character counts as complete.
        cut = false;
    }
    if (reply->type == XCB_ATOM_STRING) return latin1ToUtf8(*raw);
    if (reply->type == atoms[X11Atom::compoundText]) return compoundTextToUtf8(*raw, cut);
    return validUtf8(*raw, cut);  // UTF8_STRING and anything else
}

// The process of the client that created the window, as the X Resource extension names it; none for
// clients of other machines.
std::optional<std::int32_t> clientPid(const xcb_res_query_client_ids_reply_t* reply) {
    if (reply == nullptr) return std::nullopt;
    auto* ids = const_cast<xcb_res_query_client_ids_reply_t*>(reply);
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        // An entry is used only if it is marked as a local process id and carries at least one
        // 32-bit value, since the value is read through a pointer on the next step. The caller
        // still has to reject results that are not positive.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            return static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    return std::nullopt;
}

// Requests that take a window fail with BadWindow, while xcb_get_geometry takes any drawable and
// fails with BadDrawable. Both mean here that the window no longer exists; other errors do not.
bool isGone(std::uint8_t errorCode) {
    return errorCode == XCB_WINDOW || errorCode == XCB_DRAWABLE;
}

}  // namespace

// Sends the request and returns without waiting. The length counts 32-bit units whatever the
// property's format, and the two zeros leave the property in place and read it from its start.
X11Query::Slot X11Query::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                  std::uint32_t length) {
    return exchange_.expect(xcb_get_property(exchange_.raw(), 0, window, property, type, 0, length));
}

void X11Query::root(X11RootFacts facts) {
    if (!exchange_.holdsConnection()) return;
    const X11Atoms& atoms = exchange_.connection().atoms();
    const xcb_window_t root = exchange_.connection().root();
    rootFacts_ = rootFacts_ | facts;
    // The same fact may be asked for twice: it then gets two slots, and collectRoot lets the later
    // reply overwrite the earlier one.
    const auto add = [&](X11RootFacts fact, X11Atom atom, xcb_atom_t type, std::uint32_t length) {
        if (includes(facts, fact)) rootSlots_.emplace_back(fact, property(root, atoms[atom], type, length));
    };
    add(X11RootFacts::clientList, X11Atom::netClientList, XCB_ATOM_WINDOW, listLength);
    add(X11RootFacts::stacking, X11Atom::netClientListStacking, XCB_ATOM_WINDOW, listLength);
    add(X11RootFacts::activeWindow, X11Atom::netActiveWindow, XCB_ATOM_WINDOW, 1);
    add(X11RootFacts::currentDesktop, X11Atom::netCurrentDesktop, XCB_ATOM_CARDINAL, 1);
    add(X11RootFacts::wmCheck, X11Atom::netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
    add(X11RootFacts::supported, X11Atom::netSupported, XCB_ATOM_ATOM, listLength);
}

// The server handles requests in the order they are sent, so this must be called before window for
// the same window if changes after the reading are to be reported. The mask replaces whatever this
// connection had selected on the window before.
void X11Query::watch(xcb_window_t window) {
    if (!exchange_.holdsConnection()) return;
    const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    // The checked form ties an error to this request's slot instead of delivering it among the
    // events; collectWindow uses it to notice that the window is gone.
    pending_[window].watch = exchange_.expect(
        xcb_change_window_attributes_checked(exchange_.raw(), window, XCB_CW_EVENT_MASK, mask));
}

void X11Query::window(xcb_window_t window, X11WindowFacts facts) {
    if (!exchange_.holdsConnection()) return;
    const X11Atoms& atoms = exchange_.connection().atoms();
    xcb_connection_t* c = exchange_.raw();
    // The reference stays valid while other windows are added, as std::map does not move its
    // elements. Repeated calls for one window add to the same entry.
    Pending& pending = pending_[window];
    pending.facts = pending.facts | facts;
    const auto add = [&](X11WindowFacts fact, std::vector<Slot> slots) {
        if (includes(facts, fact)) pending.slots.emplace_back(fact, std::move(slots));
    };
    const auto prop = [&](X11Atom atom, xcb_atom_t type, std::uint32_t length) {
        return property(window, atoms[atom], type, length);
    };
    // The test is made here as well as inside add because the slots are arguments: without it
    // their requests would be sent before add could turn the fact down.
    if (includes(facts, X11WindowFacts::geometry))
        add(X11WindowFacts::geometry, {exchange_.expect(xcb_get_geometry(c, window))});
    if (includes(facts, X11WindowFacts::position)) {
        add(X11WindowFacts::position,
            {exchange_.expect(xcb_translate_coordinates(c, window, exchange_.connection().root(), 0, 0))});
    }
    if (includes(facts, X11WindowFacts::frameExtents)) {
        // The tree is asked for along with the extents, so that a window without the property
        // already has its parent known as the starting point for measureFrames, with no extra
        // round trip.
        add(X11WindowFacts::frameExtents, {prop(X11Atom::netFrameExtents, XCB_ATOM_CARDINAL, 4),
                                           exchange_.expect(xcb_query_tree(c, window))});
    }
    if (includes(facts, X11WindowFacts::title)) {
        // Any type is accepted because text picks the decoder from the type the reply names. Both
        // names are fetched at once so that the fallback costs no second wait.
        add(X11WindowFacts::title,
            {prop(X11Atom::netWmName, XCB_GET_PROPERTY_TYPE_ANY, windowTextLength),
             property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, windowTextLength)});
    }
    if (includes(facts, X11WindowFacts::role)) {
        add(X11WindowFacts::role, {prop(X11Atom::wmWindowRole, XCB_GET_PROPERTY_TYPE_ANY, windowTextLength)});
    }
    if (includes(facts, X11WindowFacts::state)) {
        // WM_STATE is both the name and the type of this property. Of its two units only the
        // first, the state itself, is used later.
        add(X11WindowFacts::state, {prop(X11Atom::netWmState, XCB_ATOM_ATOM, 64),
                                    prop(X11Atom::wmState, atoms[X11Atom::wmState], 2)});
    }
    if (includes(facts, X11WindowFacts::type)) {
        add(X11WindowFacts::type, {prop(X11Atom::netWmWindowType, XCB_ATOM_ATOM, 64),
                                   property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1)});
    }
    if (includes(facts, X11WindowFacts::allowedActions)) {
        add(X11WindowFacts::allowedActions, {prop(X11Atom::netWmAllowedActions, XCB_ATOM_ATOM, 64),
                                             prop(X11Atom::i3FloatingWindow, XCB_ATOM_CARDINAL, 1)});
    }
    if (includes(facts, X11WindowFacts::sizeHints)) {
        add(X11WindowFacts::sizeHints, {property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                                                 XCB_ICCCM_NUM_WM_SIZE_HINTS_ELEMENTS)});
    }
    if (includes(facts, X11WindowFacts::pid)) {
        std::vector<Slot> slots{prop(X11Atom::netWmPid, XCB_ATOM_CARDINAL, 1)};
        // The second slot exists only with the extension, so collectWindow must check the number
        // of slots before it reads index 1.
        if (exchange_.connection().hasResourceExtension()) {
            const xcb_res_client_id_spec_t client{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            slots.push_back(exchange_.expect(xcb_res_query_client_ids(c, 1, &client)));
        }
        add(X11WindowFacts::pid, std::move(slots));
    }
    if (includes(facts, X11WindowFacts::desktop)) {
        add(X11WindowFacts::desktop, {prop(X11Atom::netWmDesktop, XCB_ATOM_CARDINAL, 1)});
    }
    if (includes(facts, X11WindowFacts::windowClass)) {
        add(X11WindowFacts::windowClass,
            {property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, classLength),
             prop(X11Atom::gtkApplicationId, XCB_GET_PROPERTY_TYPE_ANY, applicationIdLength)});
    }
    if (includes(facts, X11WindowFacts::opacity)) {
        add(X11WindowFacts::opacity, {prop(X11Atom::netWmWindowOpacity, XCB_ATOM_CARDINAL, 1)});
    }
    if (includes(facts, X11WindowFacts::mapState)) {
        add(X11WindowFacts::mapState, {exchange_.expect(xcb_get_window_attributes(c, window))});
    }
    if (includes(facts, X11WindowFacts::wmCheck)) {
        add(X11WindowFacts::wmCheck, {prop(X11Atom::netSupportingWmCheck, XCB_ATOM_WINDOW, 1)});
    }
    if (includes(facts, X11WindowFacts::input)) {
        add(X11WindowFacts::input,
            {property(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, XCB_ICCCM_NUM_WM_HINTS_ELEMENTS),
             prop(X11Atom::wmProtocols, XCB_ATOM_ATOM, 32)});
    }
}

// If the wait does not end in answered, nothing is decoded and the states stay as they were. A
// failure while frames are measured is returned too, but by then the facts from the first round
// are already stored.
X11Status X11Query::run() {
    const X11Status status = exchange_.wait();
    if (status != X11Status::answered) return status;
    collectRoot();
    // collectWindow may add to unframed_, so whether frames need measuring can only be decided
    // after this loop.
    for (const auto& [window, pending] : pending_) collectWindow(window, pending, windows_[window]);
    return unframed_.empty() ? status : measureFrames();
}

// Climbs one level per round for all windows together. With window, inner, frame and root nested
// in that order, the candidate starts as inner; the first round finds that its parent is frame,
// and the second finds that frame's parent is the root and measures against it. Windows still
// unresolved after frameDepth rounds get no extents.
X11Status X11Query::measureFrames() {
    // Each window's candidate: the highest ancestor found so far, until its parent is the root.
    std::map<xcb_window_t, xcb_window_t> candidates = std::exchange(unframed_, {});
    xcb_connection_t* c = exchange_.raw();
    const xcb_window_t root = exchange_.connection().root();
    for (int depth = 0; depth < frameDepth && !candidates.empty(); ++depth) {
        std::map<xcb_window_t, std::pair<Slot, Slot>> slots;
        for (const auto& [window, candidate] : candidates) {
            slots.emplace(window, std::pair{exchange_.expect(xcb_query_tree(c, candidate)),
                                            exchange_.expect(xcb_get_geometry(c, candidate))});
        }
        // All requests of a level are sent before this wait, so a level costs one round trip
        // however many windows are left. Extents measured at earlier levels remain if this one
        // fails.
        if (const X11Status status = exchange_.wait(); status != X11Status::answered) return status;
        std::map<xcb_window_t, xcb_window_t> next;
        for (const auto& [window, slot] : slots) {
            const auto* tree = exchange_.reply<xcb_query_tree_reply_t>(slot.first);
            const auto* geometry = exchange_.reply<xcb_get_geometry_reply_t>(slot.second);
            if (tree == nullptr || geometry == nullptr) continue;  // the frame went meanwhile
            // Only a child of the root has its geometry in root coordinates, which the subtraction
            // from rootPosition needs, so any other candidate hands over to its parent.
            if (tree->parent != root) {
                next.emplace(window, tree->parent);
                continue;
            }
            X11WindowState& state = windows_[window];
            // Both values come from the geometry and position facts, so a query that asks for
            // frameExtents must ask for those two as well if a measurement is to be possible.
            if (!state.size || !state.rootPosition) continue;
            const double border = state.border;
            const double frameBorder = geometry->border_width;
            // rootPosition is the window's origin inside its border, while geometry->x is the
            // frame's outer corner, so the border is taken off to compare outer edges. A frame at
            // x 100 around a borderless window at x 106 gives a left extent of 6.
            const double left = state.rootPosition->x - border - geometry->x;
            const double top = state.rootPosition->y - border - geometry->y;
            // The frame's outer width less the left extent and the window's outer width. A frame
            // 810 wide with a border of 1 spans 812; with a left extent of 6 and a borderless
            // window 800 wide, 812 - 6 - 800 leaves 6.
            const double right = geometry->width + 2 * frameBorder - left - state.size->width - 2 * border;
            const double bottom = geometry->height + 2 * frameBorder - top - state.size->height - 2 * border;
            // Must come before the casts below, as converting a negative double to an unsigned
            // integer is undefined.
            if (std::min({left, top, right, bottom}) < 0) continue;  // not around the window after all
            state.extents = {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right),
                             static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom)};
            state.extentsMeasured = true;
        }
        // Windows that were measured or dropped are not in next, so the loop ends early once none
        // are left to climb.
        candidates = std::move(next);
    }
    return X11Status::answered;
}

// A state exists only after run has collected it, so the shared empty one is also returned for a
// window asked about before that. The reference to a found state points into this query and must
// not outlive it.
const X11WindowState& X11Query::windowState(xcb_window_t window) const {
    static const X11WindowState empty{};
    const auto found = windows_.find(window);
    return found != windows_.end() ? found->second : empty;
}

// A failed request gives a null reply, which the helpers treat like a missing property: lists
// become empty and window ids XCB_NONE.
void X11Query::collectRoot() {
    for (const auto& [fact, slot] : rootSlots_) {
        const auto* reply = exchange_.reply<xcb_get_property_reply_t>(slot);
        switch (fact) {
            case X11RootFacts::clientList:
                root_.clientList = values32(reply);
                break;
            case X11RootFacts::stacking:
                root_.stacking = values32(reply);
                break;
            case X11RootFacts::activeWindow:
                root_.activeWindow = value32(reply).value_or(XCB_NONE);
                break;
            case X11RootFacts::currentDesktop:
                // Stays optional, unlike the window ids, because 0 is a valid desktop number and
                // cannot stand for "unknown".
                root_.currentDesktop = value32(reply);
                break;
            case X11RootFacts::wmCheck:
                root_.wmCheck = value32(reply).value_or(XCB_NONE);
                break;
            case X11RootFacts::supported:
                root_.supported = values32(reply);
                break;
            default:
                break;
        }
    }
}

void X11Query::collectWindow(xcb_window_t window, const Pending& pending, X11WindowState& state) {
    const X11Atoms& atoms = exchange_.connection().atoms();
    // exists is only ever cleared here, never set, and one failed request is enough. Facts
    // answered before the window went away are still stored, so exists has to be looked at along
    // with them.
    if (pending.watch && isGone(exchange_.errorCode(*pending.watch))) state.exists = false;
    for (const auto& [fact, slots] : pending.slots) {
        for (const Slot slot : slots) {
            if (isGone(exchange_.errorCode(slot))) state.exists = false;
        }
        // The index is the place of the request in the list window built for this fact.
        const auto propertyAt = [&](std::size_t index) {
            return exchange_.reply<xcb_get_property_reply_t>(slots[index]);
        };
        switch (fact) {
            case X11WindowFacts::geometry:
                if (const auto* reply = exchange_.reply<xcb_get_geometry_reply_t>(slots[0])) {
                    state.size = Size{static_cast<double>(reply->width), static_cast<double>(reply->height)};
                    state.border = reply->border_width;
                }
                break;
            case X11WindowFacts::position:
                if (const auto* reply = exchange_.reply<xcb_translate_coordinates_reply_t>(slots[0])) {
                    state.rootPosition =
                        Point{static_cast<double>(reply->dst_x), static_cast<double>(reply->dst_y)};
                }
                break;
            case X11WindowFacts::frameExtents:
                // Anything but exactly four values counts as no extents. The window is then put
                // down for measuring, unless its parent is the root, in which case there is no
                // frame around it.
                if (const auto values = values32(propertyAt(0)); values.size() == 4) {
                    // The property's own order is left, right, top, bottom, the same order in
                    // which measureFrames fills extents.
                    state.extents = {values[0], values[1], values[2], values[3]};
                } else if (const auto* tree = exchange_.reply<xcb_query_tree_reply_t>(slots[1]);
                           tree != nullptr && tree->parent != tree->root && tree->parent != XCB_NONE) {
                    unframed_.emplace(window, tree->parent);
                }
                break;
            case X11WindowFacts::title: {
                auto netName = text(propertyAt(0), atoms);
                auto name = text(propertyAt(1), atoms);
                // An empty _NET_WM_NAME gives way to WM_NAME: "" and "xterm" give "xterm". If
                // WM_NAME is missing as well, the empty title is kept rather than dropped, so it
                // still differs from having no title at all.
                if (netName && !netName->empty()) {
                    state.title = std::move(netName);
                } else if (name) {
                    state.title = std::move(name);
                } else {
                    state.title = std::move(netName);
                }
                break;
            }
            case X11WindowFacts::role:
                state.role = text(propertyAt(0), atoms);
                break;
            case X11WindowFacts::state:
                state.netState = values32(propertyAt(0));
                state.wmState = value32(propertyAt(1));
                break;
            case X11WindowFacts::type:
                state.types = values32(propertyAt(0));
                state.transient = value32(propertyAt(1)).value_or(XCB_NONE) != XCB_NONE;
                break;
            case X11WindowFacts::allowedActions:
                // Assigned only if the property exists, so a window without it does not look like
                // one whose list of allowed actions is empty.
                if (const auto* reply = propertyAt(0); reply != nullptr && reply->type != XCB_NONE) {
                    state.allowedActions = values32(reply);
                }
                // Only the presence of a value counts; a marker holding 0 marks the window just
                // the same.
                state.markedFloating = value32(propertyAt(1)).has_value();
                break;
            case X11WindowFacts::sizeHints: {
                xcb_size_hints_t hints{};
                auto* reply = const_cast<xcb_get_property_reply_t*>(propertyAt(0));
                if (reply != nullptr && xcb_icccm_get_wm_size_hints_from_reply(&hints, reply) != 0) {
                    // Both flags are needed because the size fields mean nothing without them. A
                    // minimum and maximum of 400x300 make the size fixed; a maximum of 800x300
                    // with the same minimum does not.
                    const bool limits = (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) != 0 &&
                                        (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) != 0;
                    state.fixedSize = limits && hints.min_width == hints.max_width &&
                                      hints.min_height == hints.max_height && hints.min_width > 0;
                }
                break;
            }
            case X11WindowFacts::pid:
                // The range is checked before the cast, since 4294967295 would otherwise turn into
                // -1. A value of 0 or one too large is treated like a missing one and leads to the
                // server's answer, if it was asked for.
                if (const auto pid = value32(propertyAt(0));
                    pid && *pid > 0 &&
                    *pid <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
                    state.pid = static_cast<std::int32_t>(*pid);
                } else if (slots.size() > 1) {
                    // Older clients (xeyes, xlogo) do not name their process; the server knows it.
                    if (const auto owner =
                            clientPid(exchange_.reply<xcb_res_query_client_ids_reply_t>(slots[1]));
                        owner && *owner > 0) {
                        state.pid = owner;
                    }
                }
                break;
            case X11WindowFacts::desktop:
                state.desktop = value32(propertyAt(0));
                break;
            case X11WindowFacts::windowClass: {
                if (const auto raw = bytes(propertyAt(0))) {
                    // "instance\0class\0", each part up to its NUL and cut to the identifier bound.
                    const auto part = [](std::string_view piece) {
                        // find returns npos when there is no NUL, and the minimum turns that into
                        // the whole piece. The cut below it counts Latin-1 bytes, before the
                        // conversion.
                        piece = piece.substr(0, std::min(piece.find('\0'), piece.size()));
                        return latin1ToUtf8(piece.substr(0, maximumApplicationIdentifierBytes));
                    };
                    const std::string_view all = *raw;
                    // For "xterm\0XTerm\0" split is 5 and the class starts at 6. Without any NUL
                    // split is the full size, and the minimum on the next step keeps the start
                    // within the string, where substr would otherwise throw; the class is then
                    // empty.
                    const std::size_t split = std::min(all.find('\0'), all.size());
                    state.windowClass =
                        X11WindowClass{part(all), part(all.substr(std::min(split + 1, all.size())))};
                }
                state.applicationId = text(propertyAt(1), atoms);
                break;
            }
            case X11WindowFacts::opacity:
                // The property spans the whole 32-bit range, so the largest value gives exactly
                // 1.0 and 2147483648 about 0.5. Without the property the opacity is left alone.
                if (const auto opacity = value32(propertyAt(0))) state.opacity = *opacity / 4294967295.0;
                break;
            case X11WindowFacts::mapState:
                if (const auto* reply = exchange_.reply<xcb_get_window_attributes_reply_t>(slots[0])) {
                    // Viewable means that the window and all its ancestors are mapped; a mapped
                    // window inside an unmapped parent does not count.
                    state.viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
                }
                break;
            case X11WindowFacts::wmCheck:
                state.supportingWmCheck = value32(propertyAt(0)).value_or(XCB_NONE);
                break;
            case X11WindowFacts::input: {
                // Without WM_HINTS, or without its input flag, a client takes input (as window managers
                // read it).
                xcb_icccm_wm_hints_t hints{};
                auto* reply = const_cast<xcb_get_property_reply_t*>(propertyAt(0));
                // Refusing takes an explicit statement: the hints must be readable, the input flag
                // set and the input field 0.
                const bool refusesInput = reply != nullptr &&
                                          xcb_icccm_get_wm_hints_from_reply(&hints, reply) != 0 &&
                                          (hints.flags & XCB_ICCCM_WM_HINT_INPUT) != 0 && hints.input == 0;
                const auto protocols = values32(propertyAt(1));
                const bool takesFocus = std::find(protocols.begin(), protocols.end(),
                                                  atoms[X11Atom::wmTakeFocus]) != protocols.end();
                // A client that sets input to 0 but lists WM_TAKE_FOCUS sets the focus itself when
                // told to, so it still counts as taking input. Only one that refuses and does not
                // list the protocol gives false.
                state.takesInput = !refusesInput || takesFocus;
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace quorvane
