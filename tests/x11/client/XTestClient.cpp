// A scriptable X client for the X tests: it shows windows with a chosen class, title, frame, size hints
// and type, and obeys commands read line by line on standard input, answering each on standard output
// with "ok" (for "open": "ok <window id>") or "error <reason>". Fields are separated by tabs.
//
//   open <title> [<x> <y> <width> <height> [flags]]  a window whose outer frame (window manager frame
//                                                   included) is the given rectangle, else placed by the
//                                                   window manager; flags are a comma list of dialog,
//                                                   utility, fixed, transient, role=<role>,
//                                                   launch-role (a role made anew for the window:
//                                                   "<class>-<seconds since 1970>-<random number>",
//                                                   as a file manager names each of its windows),
//                                                   size-only (the window has the frame's size and
//                                                   the window manager places it, as an application
//                                                   restoring its windows' sizes has it),
//                                                   increments=<width>x<height> (size steps),
//                                                   icon (a _NET_WM_ICON of a red 16 × 16 and a blue
//                                                   32 × 32 size, then a 600 × 600 size cut short),
//                                                   dock (_NET_WM_WINDOW_TYPE_DOCK),
//                                                   strut=<12 values joined by ":"> (_NET_WM_STRUT_PARTIAL),
//                                                   pid=<n> (_NET_WM_PID n in place of the client's own),
//                                                   title-after=<ms>:<title> (the client gives the
//                                                   window that title itself <ms> later, as a browser
//                                                   titles a window mapped under its name once its
//                                                   page has loaded),
//                                                   shows-again=<ms>x<times> (each time the window is
//                                                   minimised, the client maps it again and asks for
//                                                   its activation <ms> later, <times> times at most, as
//                                                   a browser restoring its session shows its last-used
//                                                   window)
//   title <title> <new title>
//   refuse-resize <title>        the window asks for its current size back whenever it is resized
//   close <title>                destroys the window
//   edid <output> <hex bytes>    sets the output's EDID property (RandR), as a display would report it
//   exit
//
// Options: --class <name> (WM_CLASS "<name lower case>", "<name>"), --application-id <id>
// (_GTK_APPLICATION_ID), --window <title> (a window placed by the window manager, opened at start).
// A DESKTOP_STARTUP_ID with "_TIME<n>" sets _NET_WM_USER_TIME, as toolkits do. End of input is not an
// exit: a client launched without a controlling pipe keeps running until its X connection closes.
#include <poll.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../LoadPatience.h"

namespace {

// What the client remembers of a window it opened. Commands find it by title, so of two windows
// with the same title the one opened first answers. The width and height are those of the client
// area, without the window manager's frame: the last size reported, or, once resizes are refused,
// the size to go back to.
struct Window {
    xcb_window_t id = 0;
    std::string title;
    bool refusesResize = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// The members stand in the order of the four _NET_FRAME_EXTENTS values (left, right, top, bottom),
// because requestExtents fills them by position.
struct Extents {
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Empty fields in the middle are kept and one at the end is dropped: "a::b" gives three fields,
// "a:" gives one. An empty line gives none, which obey relies on to skip blank input.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

// Owns the X connection and the windows opened on it, on a single thread. Requests go out from the
// command methods; events come back through dispatch or, while a command waits, through waitFor,
// and both hand them to handle. Handle may set a time for work to be done later, and
// applyLateTitles does that work when main's loop reaches it.
class Client {
public:
    Client(std::string className, std::optional<std::string> applicationId)
        : className_(std::move(className)), applicationId_(std::move(applicationId)) {
        // A null display name means the one in DISPLAY. xcb_connect returns a connection object
        // even on failure, so the error has to be asked for.
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            std::cerr << "x-test-client: cannot connect to the X server\n";
            std::exit(2);
        }
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // Each name passed to atom() must be in this list, as the lookup throws for one that is
        // not. Interning them here costs one round trip per name at the start and none later.
        for (const char* name : {"_NET_WM_NAME",
                                 "UTF8_STRING",
                                 "_NET_WM_PID",
                                 "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_WINDOW_TYPE_NORMAL",
                                 "_NET_WM_WINDOW_TYPE_DIALOG",
                                 "_NET_WM_WINDOW_TYPE_UTILITY",
                                 "WM_PROTOCOLS",
                                 "WM_DELETE_WINDOW",
                                 "_NET_WM_PING",
                                 "_NET_FRAME_EXTENTS",
                                 "_NET_REQUEST_FRAME_EXTENTS",
                                 "_GTK_APPLICATION_ID",
                                 "WM_WINDOW_ROLE",
                                 "_NET_WM_USER_TIME",
                                 "_NET_STARTUP_ID",
                                 "_NET_WM_ICON",
                                 "_NET_WM_WINDOW_TYPE_DOCK",
                                 "_NET_WM_STRUT_PARTIAL",
                                 "_NET_ACTIVE_WINDOW",
                                 "WM_STATE"}) {
            atoms_[name] = intern(name);
        }
        // Read once and then removed from the environment, so that a child process would not take
        // over the same startup sequence. The last "_TIME" counts and 5 is its length:
        // "host-1_TIME1234" gives the user time 1234.
        if (const char* startup = std::getenv("DESKTOP_STARTUP_ID")) {
            startupId_ = startup;
            if (const auto time = startupId_.rfind("_TIME"); time != std::string::npos) {
                userTime_ =
                    static_cast<std::uint32_t>(std::strtoul(startupId_.c_str() + time + 5, nullptr, 10));
            }
            ::unsetenv("DESKTOP_STARTUP_ID");
        }
    }

    // Closing the connection also makes the server destroy the windows this client still has.
    ~Client() { xcb_disconnect(connection_); }

    int fd() const { return xcb_get_file_descriptor(connection_); }
    // Once a connection has failed it stays failed, so the loops that see this give up instead of
    // trying again.
    bool broken() const { return xcb_connection_has_error(connection_) != 0; }
    // The connection stays owned by this object; the caller may send requests on it but must not
    // disconnect it.
    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }

    // Opens a window; with a frame, the window manager's frame lands on it.
    std::optional<xcb_window_t> open(const std::string& title, std::optional<std::array<int, 4>> frame,
                                     const std::vector<std::string>& flags) {
        // The order matters: create the window unmapped, set its properties and hints, ask for the
        // frame's extents, shrink the client area by them, and map last. The window manager thus
        // finds the final type, size and position when it first handles the window.
        const bool dialog = has(flags, "dialog");
        const bool utility = has(flags, "utility");
        const bool fixed = has(flags, "fixed");
        // X refuses a window with a zero width or height, so a smaller value becomes 1.
        const int width = frame ? std::max(1, (*frame)[2]) : 400;
        const int height = frame ? std::max(1, (*frame)[3]) : 300;
        // With "size-only" the rectangle's width and height still count, but its position is
        // neither used at creation nor put into the hints.
        const bool placedHere = frame && !has(flags, "size-only");

        const xcb_window_t id = xcb_generate_id(connection_);
        // The values must follow the order of the mask bits, background pixel before event mask.
        // Structure events bring the MapNotify that this method waits for and the ConfigureNotify
        // that handle reads; property events report _NET_FRAME_EXTENTS and WM_STATE.
        const std::uint32_t values[] = {screen_->white_pixel,
                                        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root,
                          static_cast<std::int16_t>(placedHere ? (*frame)[0] : 0),
                          static_cast<std::int16_t>(placedHere ? (*frame)[1] : 0),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        setText(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
        setText(id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), title);
        std::string lowered = className_;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // WM_CLASS is two strings, instance then class, each ended by a NUL that counts in the
        // length. "XTestClient" gives "xtestclient", NUL, "XTestClient", NUL: 24 bytes.
        const std::string classHint = lowered + '\0' + className_ + '\0';
        xcb_icccm_set_wm_class(connection_, id, static_cast<std::uint32_t>(classHint.size()),
                               classHint.data());
        // "pid=N" names another process than this one, as a client in a PID namespace does.
        std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        // When the flag is given more than once, the last one wins.
        for (const auto& flag : flags)
            if (flag.starts_with("pid=")) pid = static_cast<std::uint32_t>(std::stoul(flag.substr(4)));
        setCardinals(id, atom("_NET_WM_PID"), {pid});
        // The buffer starts zeroed and its last byte is not offered to gethostname, so the text is
        // terminated even if the host name is cut.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        setText(id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
        // Announcing these two obliges the client to answer them, which handle does. Without
        // WM_DELETE_WINDOW a window manager may cut the whole connection to close one window.
        xcb_atom_t protocols[] = {atom("WM_DELETE_WINDOW"), atom("_NET_WM_PING")};
        xcb_icccm_set_wm_protocols(connection_, id, atom("WM_PROTOCOLS"), 2, protocols);
        // The first match decides when several type flags are given: dialog, then utility, then
        // dock.
        const xcb_atom_t type = dialog               ? atom("_NET_WM_WINDOW_TYPE_DIALOG")
                                : utility            ? atom("_NET_WM_WINDOW_TYPE_UTILITY")
                                : has(flags, "dock") ? atom("_NET_WM_WINDOW_TYPE_DOCK")
                                                     : atom("_NET_WM_WINDOW_TYPE_NORMAL");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &type);
        // The parent is the oldest window still open. This window is not in the list yet, so it
        // cannot become its own parent; with no other window the flag has no effect.
        if (has(flags, "transient") && !windows_.empty()) {
            const xcb_window_t parent = windows_.front().id;
            xcb_icccm_set_wm_transient_for(connection_, id, parent);
        }
        for (const auto& flag : flags) {
            if (flag.starts_with("role="))
                setText(id, atom("WM_WINDOW_ROLE"), XCB_ATOM_STRING, flag.substr(5));
            if (flag == "launch-role")
                setText(
                    id, atom("WM_WINDOW_ROLE"), XCB_ATOM_STRING,
                    className_ + "-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(random_()));
            // Cutting at the first colon lets the title hold more of them: "title-after=500:Page:
            // one" gives 500 ms and "Page: one". A comma would end the flag, since obey splits the
            // flags there. The time runs from here, before the window is mapped.
            if (flag.starts_with("title-after=")) {
                const std::string value = flag.substr(12);
                const auto colon = value.find(':');
                lateTitles_.push_back({id,
                                       std::chrono::steady_clock::now() +
                                           std::chrono::milliseconds(std::stoi(value.substr(0, colon))),
                                       value.substr(colon + 1)});
            }
            // "shows-again=300x2" means a delay of 300 ms, twice at most. The due time stays empty
            // until handle sees the window minimised.
            if (flag.starts_with("shows-again=")) {
                const auto value = split(flag.substr(12), 'x');
                showAgain_.push_back({id, std::chrono::milliseconds(std::stoi(value.at(0))),
                                      std::stoi(value.at(1)), std::nullopt});
            }
            // The values go out in the order and number given; nothing here checks that there are
            // twelve.
            if (flag.starts_with("strut=")) {
                std::vector<std::uint32_t> strut;
                for (const auto& value : split(flag.substr(6), ':'))
                    strut.push_back(static_cast<std::uint32_t>(std::stoul(value)));
                setCardinals(id, atom("_NET_WM_STRUT_PARTIAL"), strut);
            }
        }
        // Each size is its width, its height and then one ARGB value per pixel, row by row. The
        // two whole icons take 2 + 256 and 2 + 1024 values; the last announces 360000 pixels and
        // brings one, so a reader has to check the length that remains before trusting the header.
        if (has(flags, "icon")) {
            std::vector<std::uint32_t> icon{16, 16};
            icon.insert(icon.end(), 16 * 16, 0xffff0000u);
            icon.insert(icon.end(), {32, 32});
            icon.insert(icon.end(), 32 * 32, 0xff0000ffu);
            icon.insert(icon.end(), {600, 600, 0xffffffffu});
            setCardinals(id, atom("_NET_WM_ICON"), icon);
        }
        if (applicationId_) setText(id, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), *applicationId_);
        if (userTime_) setCardinals(id, atom("_NET_WM_USER_TIME"), {*userTime_});
        if (!startupId_.empty()) setText(id, atom("_NET_STARTUP_ID"), atom("UTF8_STRING"), startupId_);

        // Fixed hints first: the frame the window manager reports depends on them.
        xcb_size_hints_t hints{};
        // These limits are the frame's size for now. They are replaced by the client area's size
        // once the extents are known; what counts here is that the window manager sees a window
        // that cannot be resized.
        if (fixed) {
            xcb_icccm_size_hints_set_min_size(&hints, width, height);
            xcb_icccm_size_hints_set_max_size(&hints, width, height);
        }
        // "increments=10x20" lets the window grow in steps of 10 by 20 pixels, counted from a base
        // size of zero. A value without exactly two parts is ignored.
        for (const auto& flag : flags) {
            if (!flag.starts_with("increments=")) continue;
            const auto step = split(flag.substr(11), 'x');
            if (step.size() == 2) {
                xcb_icccm_size_hints_set_base_size(&hints, 0, 0);
                xcb_icccm_size_hints_set_resize_inc(&hints, std::atoi(step[0].c_str()),
                                                    std::atoi(step[1].c_str()));
            }
        }
        xcb_icccm_set_wm_normal_hints(connection_, id, &hints);

        std::uint16_t clientWidth = static_cast<std::uint16_t>(width);
        std::uint16_t clientHeight = static_cast<std::uint16_t>(height);
        if (frame) {
            // The given rectangle includes the frame, so the client area is what the extents
            // leave: 400 × 300 with 1 left, 1 right, 30 on top and 1 below becomes 398 × 269.
            const Extents extents = requestExtents(id);
            // The subtraction is unsigned and wraps when the frame is wider than the window;
            // max<int> turns that back into a negative number, so 8 - 5 - 5 ends as 1 and not as a
            // huge width.
            clientWidth = static_cast<std::uint16_t>(std::max<int>(1, width - extents.left - extents.right));
            clientHeight =
                static_cast<std::uint16_t>(std::max<int>(1, height - extents.top - extents.bottom));
            const std::uint32_t size[] = {clientWidth, clientHeight};
            xcb_configure_window(connection_, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            // North-west gravity (the default): the frame's top-left corner goes to the given position.
            if (placedHere) xcb_icccm_size_hints_set_position(&hints, 1, (*frame)[0], (*frame)[1]);
            // The 1 marks the size as the user's choice, as it does for the position above, which
            // window managers tend to respect more than a program's own wish.
            xcb_icccm_size_hints_set_size(&hints, 1, clientWidth, clientHeight);
            if (fixed) {
                xcb_icccm_size_hints_set_min_size(&hints, clientWidth, clientHeight);
                xcb_icccm_size_hints_set_max_size(&hints, clientWidth, clientHeight);
            }
            // Sent a second time because the server holds a copy of the hints: changes to the
            // local struct since the first call would not reach the window manager otherwise.
            xcb_icccm_set_wm_normal_hints(connection_, id, &hints);
        }
        // Recorded before mapping, so that a ConfigureNotify arriving during the wait below
        // already finds its entry. The entry stays even when the wait fails.
        windows_.push_back({id, title, false, clientWidth, clientHeight});
        xcb_map_window(connection_, id);
        xcb_flush(connection_);
        // Under a window manager the map request is redirected, so MapNotify comes when the
        // manager has really mapped the window. Returning after it means that an "ok" stands for a
        // window that is mapped.
        if (!waitFor([&](const xcb_generic_event_t* event) {
                return (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                       reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id;
            })) {
            return std::nullopt;
        }
        return id;
    }

    // The stored title changes together with both properties, so later commands must use the new
    // one.
    bool retitle(const std::string& title, const std::string& newTitle) {
        Window* window = find(title);
        if (window == nullptr) return false;
        window->title = newTitle;
        setText(window->id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, newTitle);
        setText(window->id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), newTitle);
        xcb_flush(connection_);
        return true;
    }

    // Sends nothing itself: handle compares later sizes with the width and height recorded at this
    // moment, which stop following the window from here on.
    bool refuseResizes(const std::string& title) {
        Window* window = find(title);
        if (window == nullptr) return false;
        window->refusesResize = true;
        return true;
    }

    // The id is passed by value because destroy erases the entry that the iterator points to; the
    // iterator must not be used afterwards.
    bool close(const std::string& title) {
        const auto found = std::find_if(windows_.begin(), windows_.end(),
                                        [&](const Window& window) { return window.title == title; });
        if (found == windows_.end()) return false;
        destroy(found->id);
        return true;
    }

    // Gives the windows the late titles that are due and shows again those due; the milliseconds until the
    // next one, -1 for none.
    int applyLateTitles() {
        // One reading of the clock serves both lists, so the wait returned is measured from the
        // same instant for each entry.
        const auto now = std::chrono::steady_clock::now();
        int wait = -1;
        for (ShowAgain& again : showAgain_) {
            if (!again.due) continue;
            if (*again.due > now) {
                // Rounded up on purpose: 0.4 ms would otherwise become 0, and main's poll would
                // return at once over and over until the time came.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*again.due - now).count();
                wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
                continue;
            }
            // Clearing the due time before mapping lets the next minimising set it again, as long
            // as showings are left.
            again.due.reset();
            --again.timesLeft;
            // Mapping an iconic window is how a client asks for it to be restored; the message
            // that follows asks for activation as well, since being mapped does not by itself
            // bring the focus.
            xcb_map_window(connection_, again.window);
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = again.window;
            message.type = atom("_NET_ACTIVE_WINDOW");
            message.data.data32[0] = 1;  // from an application
            // Sent to the root with the substructure masks because that is where a window manager
            // listens for such requests; the window concerned is named inside the message.
            xcb_send_event(connection_, 0, screen_->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
            xcb_flush(connection_);
        }
        // erase returns the next entry, so the iterator moves on in the loop's body and not in its
        // header.
        for (auto late = lateTitles_.begin(); late != lateTitles_.end();) {
            if (late->due > now) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(late->due - now).count();
                wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
                ++late;
                continue;
            }
            // Keeps the list in step with the properties, so that commands find the window under
            // its new title from now on.
            for (Window& window : windows_)
                if (window.id == late->window) window.title = late->title;
            setText(late->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, late->title);
            setText(late->window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), late->title);
            xcb_flush(connection_);
            late = lateTitles_.erase(late);
        }
        // Fits poll's timeout directly: with both lists idle, -1 lets main sleep until there is an
        // event or a command.
        return wait;
    }

    // Handles the events that are queued now.
    void dispatch() {
        // xcb may hold events it has already read from the socket, which poll cannot see, so the
        // queue is emptied before main sleeps.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
        // The requests that handle makes, such as an answer to a ping, are buffered by xcb and
        // leave with this flush.
        xcb_flush(connection_);
    }

private:
    // Compares whole flags, so it suits the plain ones; those with a value, like "role=", are
    // matched by prefix in open.
    static bool has(const std::vector<std::string>& flags, const std::string& flag) {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    }

    // Waits for the server's reply. The 0 asks the server to create the atom if it does not exist;
    // a failed request gives XCB_ATOM_NONE.
    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_atom_t atom(const std::string& name) const { return atoms_.at(name); }

    // Format 8 counts bytes, and the length is sent along, so no terminating NUL goes into the
    // property.
    void setText(xcb_window_t id, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, property, type, 8,
                            static_cast<std::uint32_t>(text.size()), text.data());
    }

    void setCardinals(xcb_window_t id, xcb_atom_t property, const std::vector<std::uint32_t>& values) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
    }

    // The pointer leads into the vector and holds until a window is added or removed; callers use
    // it at once and do not keep it.
    Window* find(const std::string& title) {
        const auto found = std::find_if(windows_.begin(), windows_.end(),
                                        [&](const Window& window) { return window.title == title; });
        return found != windows_.end() ? &*found : nullptr;
    }

    // The window manager has the window minimised (ICCCM IconicState).
    bool iconic(xcb_window_t id) {
        // WM_STATE holds the state and an icon window, hence the two values asked for. A window
        // that has no such property yet comes back with format 0 and counts as not minimised.
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, id, atom("WM_STATE"), atom("WM_STATE"), 0, 2),
            nullptr);
        const bool result = reply != nullptr && reply->format == 32 &&
                            xcb_get_property_value_length(reply) >= 4 &&
                            *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == 3;
        std::free(reply);
        return result;
    }

    // Used for the close command and for the window manager's delete request alike. The entry goes
    // first, so events still under way for the window find nothing to act on in the list.
    void destroy(xcb_window_t id) {
        std::erase_if(windows_, [&](const Window& window) { return window.id == id; });
        xcb_destroy_window(connection_, id);
        xcb_flush(connection_);
    }

    // The frame the window manager will put around the window (zero without a window manager).
    Extents requestExtents(xcb_window_t id) {
        // Works on a window that is not mapped yet: the window manager answers this message by
        // setting _NET_FRAME_EXTENTS, and the property event selected at creation tells when it
        // has.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(connection_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
        // The result is ignored: after a timeout the property is read all the same, and if it is
        // missing the extents stay zero. With nobody to answer, each framed open spends this whole
        // limit.
        waitFor(
            [&](const xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                return property->window == id && property->atom == atom("_NET_FRAME_EXTENTS");
            },
            std::chrono::milliseconds(1000));
        Extents extents;
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, id, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        // Four 32-bit values make 16 bytes; a property of another shape is left aside and zeros
        // are returned.
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            extents = {values[0], values[1], values[2], values[3]};
        }
        std::free(reply);
        return extents;
    }

    // Handles events until one matches, for at most `limit`.
    template <class Match>
    bool waitFor(Match match, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        // A fixed deadline and not a limit per event, so a steady stream of other events between
        // polls does not extend the wait. The limit first passes through patience. Callers flush
        // their request before they come here.
        const auto deadline = std::chrono::steady_clock::now() + quorvane::x11test::patience(limit);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // The match looks at the event first, but handle gets it in either case, so
                // waiting for one event loses none of the others. Late titles are not applied
                // during the wait.
                const bool matched = match(event);
                handle(event);
                std::free(event);
                if (matched) return true;
            }
            // Checked before poll because a closed connection would make poll return at once until
            // the deadline.
            if (broken()) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd descriptor{fd(), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

    void handle(const xcb_generic_event_t* event) {
        // The mask removes the bit that marks events sent by another client. Errors of unchecked
        // requests arrive here too, with type 0, and fall through to the default.
        switch (event->response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                for (auto& window : windows_) {
                    // A sent ConfigureNotify is skipped, so the sizes compared and recorded come
                    // from the server's own events.
                    if (window.id != configure->window || (event->response_type & 0x80) != 0) continue;
                    // A 400 × 300 window made 500 × 300 asks for 400 × 300 again. The notification
                    // of that change equals the stored size and asks for nothing, which ends the
                    // exchange unless someone resizes it once more.
                    if (window.refusesResize &&
                        (configure->width != window.width || configure->height != window.height)) {
                        const std::uint32_t size[] = {window.width, window.height};
                        xcb_configure_window(connection_, window.id,
                                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                    } else if (!window.refusesResize) {
                        window.width = configure->width;
                        window.height = configure->height;
                    }
                }
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // The window manager writes WM_STATE when it minimises or restores a window, so
                // this property is the sign to look again.
                if (property->atom != atom("WM_STATE")) break;
                // The due time is set once per minimising: another change while it is pending does
                // not postpone it. The iconic test stands last because it costs a round trip to
                // the server.
                for (ShowAgain& again : showAgain_)
                    if (again.window == property->window && again.timesLeft > 0 && !again.due &&
                        iconic(again.window))
                        again.due = std::chrono::steady_clock::now() + again.delay;
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type != atom("WM_PROTOCOLS")) break;
                const xcb_atom_t protocol = message->data.data32[0];
                if (protocol == atom("WM_DELETE_WINDOW")) {
                    // A delete request removes that one window; the client goes on running, even
                    // with none left.
                    destroy(message->window);
                } else if (protocol == atom("_NET_WM_PING")) {
                    // The answer is the same message sent back to the root. Its data must stay
                    // untouched, since the timestamp and window in it let the window manager match
                    // the answer to its ping.
                    xcb_client_message_event_t pong = *message;
                    pong.window = screen_->root;
                    xcb_send_event(connection_, 0, screen_->root,
                                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                   reinterpret_cast<const char*>(&pong));
                }
                break;
            }
            default:
                break;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    // Points into the setup data that belongs to the connection, so it is not freed here and is
    // invalid after the disconnect.
    xcb_screen_t* screen_ = nullptr;
    std::string className_;
    std::optional<std::string> applicationId_;
    std::string startupId_;
    // Empty when the startup id carries no "_TIME", in which case _NET_WM_USER_TIME is not set at
    // all; a 0 there would mean something else, namely a window that does not want the focus.
    std::optional<std::uint32_t> userTime_;
    std::map<std::string, xcb_atom_t> atoms_;
    // In the order of opening, which makes the front one the parent for "transient".
    std::vector<Window> windows_;
    // Tied to the window by id and not by title, so a "title" command in between does not break
    // the link.
    struct LateTitle {
        xcb_window_t window = 0;
        std::chrono::steady_clock::time_point due;
        std::string title;
    };
    std::vector<LateTitle> lateTitles_;
    struct ShowAgain {
        xcb_window_t window = 0;
        std::chrono::milliseconds delay{};
        // Goes down when the window is shown again, not when it is minimised; at 0 handle sets no
        // further due time.
        int timesLeft = 0;
        // Has a value just while a showing is pending: set by handle, cleared by applyLateTitles.
        std::optional<std::chrono::steady_clock::time_point> due;
    };
    std::vector<ShowAgain> showAgain_;
    // Seeded anew in each process, so two clients started within the same second still get
    // different launch roles.
    std::mt19937 random_{std::random_device{}()};
};

// Sets the EDID of the output named so; the property is created when the driver has none.
bool setOutputEdid(xcb_connection_t* connection, xcb_window_t root, const std::string& name,
                   const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Two digits make a byte: "00ff" gives 0 and 255. A single digit left at the end is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    const auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 4, "EDID"), nullptr);
    // The "current" request returns what the server already knows, without making it probe the
    // outputs again.
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), nullptr);
    if (atom == nullptr || resources == nullptr) return false;
    bool done = false;
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources) && !done; ++i) {
        auto* info = xcb_randr_get_output_info_reply(
            connection, xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp),
            nullptr);
        if (info == nullptr) continue;
        // The name in the reply is not NUL-terminated, so its length is passed; the copy is made
        // before the reply is freed.
        const std::string outputName(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                                     static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info)));
        std::free(info);
        if (outputName != name) continue;
        // The checked form waits for the server's verdict, so "ok" means that the property was
        // accepted. No error comes back as null.
        auto* error = xcb_request_check(
            connection, xcb_randr_change_output_property_checked(
                            connection, outputs[i], atom->atom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data()));
        done = error == nullptr;
        std::free(error);
    }
    std::free(const_cast<xcb_intern_atom_reply_t*>(atom));
    std::free(resources);
    return done;
}

// Flushed on each answer: output to a pipe is buffered, and the test on the other end waits for
// the line before it goes on.
void answer(const std::string& text) {
    std::cout << text << '\n' << std::flush;
}

// Runs one command line; false for "exit".
bool obey(Client& client, const std::string& line) {
    const auto fields = split(line, '\t');
    if (fields.empty()) return true;
    const std::string& verb = fields[0];
    if (verb == "exit") {
        answer("ok");
        return false;
    }
    // Two fields are the verb and a title; six or more add the rectangle, and a seventh the flags,
    // as in "open", "A", "10", "20", "400", "300", "dialog,fixed". Flags therefore need a
    // rectangle, and three to five fields end in the error below.
    if (verb == "open" && (fields.size() == 2 || fields.size() >= 6)) {
        std::optional<std::array<int, 4>> frame;
        if (fields.size() >= 6) {
            frame = {std::atoi(fields[2].c_str()), std::atoi(fields[3].c_str()), std::atoi(fields[4].c_str()),
                     std::atoi(fields[5].c_str())};
        }
        const auto flags = fields.size() > 6 ? split(fields[6], ',') : std::vector<std::string>{};
        const auto id = client.open(fields[1], frame, flags);
        answer(id ? "ok " + std::to_string(*id) : "error the window was not mapped");
        return true;
    }
    // Stays false for an unknown verb, a wrong number of fields, or a title or output that is not
    // found, so these cases share one answer, which repeats the line.
    bool done = false;
    if (verb == "title" && fields.size() == 3) done = client.retitle(fields[1], fields[2]);
    if (verb == "refuse-resize" && fields.size() == 2) done = client.refuseResizes(fields[1]);
    if (verb == "close" && fields.size() == 2) done = client.close(fields[1]);
    if (verb == "edid" && fields.size() == 3)
        done = setOutputEdid(client.raw(), client.root(), fields[1], fields[2]);
    answer(done ? "ok" : "error " + line);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string className = "XTestClient";
    std::optional<std::string> applicationId;
    std::vector<std::string> initialWindows;
    // Options come in pairs of name and value; a last argument without a partner is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--class") {
            className = argv[i + 1];
        } else if (option == "--application-id") {
            applicationId = argv[i + 1];
        } else if (option == "--window") {
            initialWindows.emplace_back(argv[i + 1]);
        } else {
            std::cerr << "x-test-client: unknown option " << option << '\n';
            return 2;
        }
    }

    Client client(className, applicationId);
    // Opened before the first command is read and without an answer on stdout, so the first "ok" a
    // test reads belongs to its own command.
    for (const auto& title : initialWindows) client.open(title, std::nullopt, {});

    bool reading = true;
    std::string pending;
    for (;;) {
        client.dispatch();
        if (client.broken()) return 0;
        // poll skips a negative descriptor, which is how standard input drops out after its end
        // while the X connection is still watched.
        pollfd descriptors[2] = {{client.fd(), POLLIN, 0}, {reading ? 0 : -1, POLLIN, 0}};
        // The timeout is computed after dispatch, so a window just seen as minimised already
        // counts in it. An interrupted poll simply starts the loop again.
        if (::poll(descriptors, 2, client.applyLateTitles()) < 0) continue;
        if ((descriptors[1].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[4096];
            const ssize_t count = ::read(0, buffer, sizeof buffer);
            // A closed pipe would be reported as ready on each poll, so reading stops here for
            // good to keep the loop from spinning.
            if (count <= 0) {
                reading = false;
                continue;
            }
            // A read may end inside a line; the rest waits here for its newline, and several lines
            // in one read are run in order.
            pending.append(buffer, static_cast<std::size_t>(count));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // Returning from main destroys the client, which disconnects and takes its windows
                // along.
                if (!obey(client, line)) return 0;
            }
        }
    }
}
