// Hot-key switches of the real executable as someone watching the X server sees them: quorvane for a user
// whose application rules put ten xterms into School and ten into Development (a session bus of its own,
// the test tray host, setup already skipped), switched by `xdotool key ctrl+alt+1` and `ctrl+alt+2`. The
// launch's rediscovery bursts run out and one round trip lays both projects out before anything is measured.
//
// `hotKeySwitchTenAndTen`, per switch: the wall time from the key press (the raw key event of the digit, as
// the server hands it to every client) until every target xterm is viewable, every other one iconic and the
// input focus on a target xterm; that time against the fixed waits (one 80 ms settle per minimised or
// restored window, one window after another); the time until the last visible change of the xterms (moves
// and focus included) and until the program logs the switch complete; the program's CPU (user and system
// time of every thread) from the press until the switch has been quiet for 2.5 s; and how many window
// discoveries (of one application, of all) and workspace file writes it logged meanwhile.
// `idleAfterSwitches`: more switches up to a total, then the program's CPU while nobody does anything and
// its resident memory, beside its memory ten switches after the measured ones (or right after them when
// fewer follow).
// `boardOpensAndSwitches`: rounds of the board opened and closed by clicks on the tray icon and a switch;
// the program's resident memory after 50 rounds and at the end, its CPU per switch and per opening.
//
// The run is short by default (the test run runs every benchmark once): two measured switches, six in all,
// five seconds idle, three rounds of the board. QV_BENCH_LARGE=1 measures 20 switches, idles a minute after
// 1,000 and runs 500 rounds; QV_BENCH_SWITCHES, QV_BENCH_IDLE_AFTER and QV_BENCH_ROUNDS set each count. The
// user's folders are made in the temporary folder, or in QV_BENCH_HOME (a memory file system there takes the
// disk's durable writes out of the figures). The counts of discoveries and saves read the program's log,
// which it writes to standard error where journald is absent; QV_BENCH_LOG names a file for a transcript of
// it with the time of each line. QV_BENCH_PROGRAM runs another build of the program (an older one, to
// compare) in place of this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSizes.h"
#include "ProcessUsage.h"
#include "XBenchChild.h"
#include "app/OnboardingController.h"
#include "app/OnboardingProgressStore.h"
#include "async/SystemClock.h"
#include "model/ApplicationRoutingRule.h"
#include "model/PersistedWorkspace.h"
#include "model/VirtualProject.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUserDefaults.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "store/ProjectStore.h"
#include "support/PrivateBus.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWindowsPerProject = 10;
// The visibility service settles 80 ms after each minimise or restore, and a switch handles its windows
// one after another: the fixed waits of a switch of ten and ten windows.
constexpr double kFixedWaitsMs = 2 * kWindowsPerProject * 80.0;
// After the program logs a switch complete, how long the switch's aftermath (delayed frame saves, retry
// bursts) may go on before the next press; counts and CPU include it.
constexpr auto kMeasuredSettle = 2500ms;

struct ProjectSide {
    std::string id;     // the project's identity, also its name in the completion line
    std::string key;    // the digit of its hot key, control + alt + digit
    std::string klass;  // the xterms' class, which the rules route to it
};
const ProjectSide kSchool{"school", "1", "QvSchool"};
const ProjectSide kDevelopment{"development", "2", "QvDevelopment"};

int environmentCount(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::max(1, std::atoi(value)) : fallback;
}
int measuredSwitches() {
    return environmentCount("QV_BENCH_SWITCHES", bench::largeSizesWanted() ? 20 : 2);
}
int switchesBeforeIdle() {
    return environmentCount("QV_BENCH_IDLE_AFTER", bench::largeSizesWanted() ? 1000 : 6);
}
int boardRounds() {
    return environmentCount("QV_BENCH_ROUNDS", bench::largeSizesWanted() ? 500 : 3);
}
// The rounds after which every cache has warmed up: the memory after them is the reference.
constexpr int kWarmRounds = 50;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

using bench::ProcessUsage;

// The X server as an outside observer sees it: the raw key presses of every keyboard, and the state, the
// mapping and the focus of the watched windows.
class Observer {
public:
    ~Observer() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }

    bool connect() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection_, &xcb_input_id);
        if (xinput == nullptr || xinput->present == 0) return false;
        xinputOpcode_ = xinput->major_opcode;
        auto* version = xcb_input_xi_query_version_reply(
            connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr);
        if (version == nullptr) return false;
        std::free(version);
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
        xcb_input_xi_select_events(connection_, root_, 1, &selection.head);
        const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootMask);
        wmState_ = atom("WM_STATE");
        clientList_ = atom("_NET_CLIENT_LIST");
        utf8Name_ = atom("_NET_WM_NAME");
        utf8String_ = atom("UTF8_STRING");
        xcb_flush(connection_);
        return true;
    }

    int descriptor() const { return xcb_get_file_descriptor(connection_); }
    bool failed() const { return xcb_connection_has_error(connection_) != 0; }

    // The keycode that types `keysym` without modifiers; 0 when none does.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        auto* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (mapping == nullptr) return 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        xcb_keycode_t found = 0;
        for (int code = 0; code < count && found == 0; ++code)
            if (symbols[code * mapping->keysyms_per_keycode] == keysym)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
        std::free(mapping);
        return found;
    }

    // The managed client windows by title.
    std::vector<std::pair<xcb_window_t, std::string>> clients() {
        std::vector<std::pair<xcb_window_t, std::string>> found;
        auto* list = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 4096),
            nullptr);
        if (list == nullptr) return found;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        const int count = xcb_get_property_value_length(list) / 4;
        for (int i = 0; i < count; ++i) found.emplace_back(windows[i], title(windows[i]));
        std::free(list);
        return found;
    }

    // Follows the windows' properties, mapping and focus from now on.
    void watch(const std::vector<xcb_window_t>& windows) {
        const std::uint32_t mask =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
        for (const xcb_window_t window : windows) {
            xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
            watched_.push_back(window);
        }
        xcb_flush(connection_);
    }

    struct Events {
        bool any = false;
        bool pressed = false;  // a raw press of the key
        bool changed = false;  // a watched window was mapped, unmapped, moved, resized, iconified or focused
        std::vector<xcb_window_t> mapped;    // children of the root mapped, in order
        std::vector<xcb_window_t> unmapped;  // and unmapped
    };
    Events drain(xcb_keycode_t key) {
        Events events;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            events.any = true;
            switch (event->response_type & 0x7f) {
                case XCB_GE_GENERIC: {
                    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                    if (generic->extension == xinputOpcode_ &&
                        generic->event_type == XCB_INPUT_RAW_KEY_PRESS &&
                        reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event)->detail == key)
                        events.pressed = true;
                    break;
                }
                case XCB_PROPERTY_NOTIFY:
                    events.changed |=
                        reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == wmState_;
                    break;
                case XCB_MAP_NOTIFY:
                case XCB_UNMAP_NOTIFY:
                    noteRootChild(event, events);
                    events.changed |= isWatched(event);
                    break;
                case XCB_CONFIGURE_NOTIFY:
                case XCB_FOCUS_IN:
                case XCB_FOCUS_OUT:
                    // The root's substructure events are the window manager's frames; the clients' own
                    // events are what is watched.
                    events.changed |= isWatched(event);
                    break;
                default:
                    break;
            }
            std::free(event);
        }
        return events;
    }

    // What the watched windows look like: whether every window of `shown` is viewable and in the normal
    // state, every window of `hidden` iconic, and the input focus on a window of `shown` (or inside one).
    // One round trip.
    struct Sight {
        bool shown = true;
        bool hidden = true;
        bool focused = false;
        bool all() const { return shown && hidden && focused; }
    };
    Sight look(const std::vector<xcb_window_t>& shown, const std::vector<xcb_window_t>& hidden) {
        std::vector<xcb_get_property_cookie_t> states;
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        for (const xcb_window_t window : shown) {
            states.push_back(xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 2));
            attributes.push_back(xcb_get_window_attributes(connection_, window));
        }
        for (const xcb_window_t window : hidden)
            states.push_back(xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 2));
        const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(connection_);
        Sight sight;
        for (std::size_t i = 0; i < states.size(); ++i) {
            const bool isShown = i < shown.size();
            auto* reply = xcb_get_property_reply(connection_, states[i], nullptr);
            const bool matches = reply != nullptr && xcb_get_property_value_length(reply) >= 4 &&
                                 *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) ==
                                     (isShown ? kNormalState : kIconicState);
            std::free(reply);
            (isShown ? sight.shown : sight.hidden) &= matches;
        }
        for (const auto cookie : attributes) {
            auto* reply = xcb_get_window_attributes_reply(connection_, cookie, nullptr);
            sight.shown &= reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
        }
        auto* focus = xcb_get_input_focus_reply(connection_, focusCookie, nullptr);
        const xcb_window_t focused = focus != nullptr ? focus->focus : XCB_NONE;
        std::free(focus);
        sight.focused = isInside(focused, shown);
        return sight;
    }

    // The window's WM_NAME.
    std::string name(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        if (reply == nullptr) return {};
        std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return text;
    }

private:
    static constexpr std::uint32_t kNormalState = 1;

    // A child of the root mapped or unmapped: the board (override-redirect) is one.
    void noteRootChild(const xcb_generic_event_t* event, Events& events) const {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == root_) events.mapped.push_back(map->window);
        } else {
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (unmap->event == root_) events.unmapped.push_back(unmap->window);
        }
    }
    static constexpr std::uint32_t kIconicState = 3;

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    std::string title(xcb_window_t window) {
        for (const auto& [property, type] :
             {std::pair{utf8Name_, utf8String_},
              std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
            auto* reply = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, property, type, 0, 256), nullptr);
            std::string text;
            if (reply != nullptr)
                text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (!text.empty()) return text;
        }
        return {};
    }

    // Whether the event is about a watched window (the first field after the sequence number names it).
    bool isWatched(const xcb_generic_event_t* event) const {
        xcb_window_t window = XCB_NONE;
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
                window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
                break;
            case XCB_UNMAP_NOTIFY:
                window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
                break;
            case XCB_CONFIGURE_NOTIFY:
                window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
                break;
            default:
                window = reinterpret_cast<const xcb_focus_in_event_t*>(event)->event;
                break;
        }
        return std::find(watched_.begin(), watched_.end(), window) != watched_.end();
    }

    // Whether `window` is one of `windows` or a descendant of one.
    bool isInside(xcb_window_t window, const std::vector<xcb_window_t>& windows) {
        for (int depth = 0; depth < 8 && window != XCB_NONE && window != root_; ++depth) {
            if (std::find(windows.begin(), windows.end(), window) != windows.end()) return true;
            auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (tree == nullptr) return false;
            window = tree->parent;
            std::free(tree);
        }
        return false;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::uint8_t xinputOpcode_ = 0;
    xcb_atom_t wmState_ = XCB_NONE;
    xcb_atom_t clientList_ = XCB_NONE;
    xcb_atom_t utf8Name_ = XCB_NONE;
    xcb_atom_t utf8String_ = XCB_NONE;
    std::vector<xcb_window_t> watched_;
};

// What one switch cost.
struct SwitchFigures {
    double wallMs = 0;        // key press until the final state, as observed
    double lastChangeMs = 0;  // key press until the last visible change of the xterms (moves included)
    double completedMs = 0;   // key press until the program's completion line
    double cpuMs = 0;         // the program's CPU from the press until the switch settled
    int singleDiscoveries = 0;
    int fullDiscoveries = 0;
    int saves = 0;
};

void stop(std::optional<bench::Child>& child) {
    if (!child) return;
    ::kill(child->pid, SIGTERM);
    if (child->input >= 0) ::close(child->input);
    if (child->output >= 0) ::close(child->output);
    ::waitpid(child->pid, nullptr, 0);
    child.reset();
}

// A user's folders with the rules and a skipped setup, the bus, the tray, quorvane and the xterms, started
// once for both benchmarks.
class Rig {
public:
    static Rig* get() {
        static std::unique_ptr<Rig> rig = [] {
            auto made = std::make_unique<Rig>();
            if (!made->start()) {
                std::fprintf(stderr, "x11_hot_key_switch: %s\n", made->failure_.c_str());
                made.reset();
            }
            return made;
        }();
        return rig.get();
    }
    Rig() = default;
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    ~Rig() {
        stop(app_);
        bench::stopChildren(xterms_);
        stop(tray_);
        bus_.reset();
        std::filesystem::remove_all(folder_);
    }

    pid_t pid() const { return app_->pid; }
    int switches() const { return switches_; }

    // Presses the hot key of the project other than the active one and waits until the switch is complete
    // and has been quiet for `settle`; none (with the reason kept) when it does not get there in time.
    std::optional<SwitchFigures> switchOnce(std::chrono::milliseconds settle) {
        const ProjectSide& target = activeIsSchool_ ? kDevelopment : kSchool;
        const ProjectSide& source = activeIsSchool_ ? kSchool : kDevelopment;
        const std::vector<xcb_window_t>& shown = activeIsSchool_ ? developmentWindows_ : schoolWindows_;
        const std::vector<xcb_window_t>& hidden = activeIsSchool_ ? schoolWindows_ : developmentWindows_;
        const xcb_keycode_t key = target.key == "1" ? oneKey_ : twoKey_;
        const std::string completion = "Project switch " + source.id + " to " + target.id + " completed in ";

        readLog();
        const std::size_t firstLine = lines_.size();
        const auto before = bench::processUsage(pid());
        const auto press = bench::spawnChild({"xdotool", "key", "ctrl+alt+" + target.key}, false);
        if (!press || !before) return fail("xdotool did not start");
        std::optional<Clock::time_point> pressed;
        std::optional<Clock::time_point> reached;
        std::optional<Clock::time_point> completed;
        std::optional<Clock::time_point> lastChange;
        const auto deadline = Clock::now() + 60s;
        for (;;) {
            const auto now = Clock::now();
            if (pressed && reached && completed && now >= std::max(*reached, *completed) + settle) break;
            if (now > deadline) break;
            pollfd descriptors[] = {{observer_.descriptor(), POLLIN, 0}, {app_->output, POLLIN, 0}};
            ::poll(descriptors, 2, 20);
            const auto events = observer_.drain(key);
            const auto at = Clock::now();
            if (events.pressed && !pressed) {
                pressed = at;
                note("pressed control + alt + " + target.key);
            }
            if (pressed && events.changed) lastChange = at;
            if (pressed && events.any) {
                const bool holds = observer_.look(shown, hidden).all();
                if (!holds && reached) note("left the final state");
                if (!holds) reached.reset();
                if (holds && !reached) {
                    reached = at;
                    note("final state reached");
                }
            }
            for (std::size_t index = readLog(lines_.size()); index < lines_.size(); ++index)
                if (!completed && lines_[index].find(completion) != std::string::npos) completed = at;
            if (observer_.failed()) return fail("the X connection broke");
        }
        ::waitpid(press->pid, nullptr, 0);
        if (!pressed) return fail("the key press never reached the server");
        if (!completed) return fail("the program never logged \"" + completion + "\"");
        if (!reached || !observer_.look(shown, hidden).all())
            return fail("the switch to " + target.id + " did not end with its xterms shown and focused");
        readLog();
        const auto after = bench::processUsage(pid());
        if (!after) return fail("the program ended");
        activeIsSchool_ = !activeIsSchool_;
        ++switches_;
        note("switch " + std::to_string(switches_) + " settled");

        SwitchFigures figures;
        figures.wallMs = millisecondsBetween(*pressed, *reached);
        figures.lastChangeMs = millisecondsBetween(*pressed, lastChange.value_or(*reached));
        figures.completedMs = millisecondsBetween(*pressed, *completed);
        figures.cpuMs = after->cpuMs - before->cpuMs;
        for (std::size_t index = firstLine; index < lines_.size(); ++index) {
            const std::string& line = lines_[index];
            if (line.find("Starting window discovery for 1 application") != std::string::npos)
                ++figures.singleDiscoveries;
            else if (line.find("Starting window discovery for ") != std::string::npos)
                ++figures.fullDiscoveries;
            else if (line.find("workspace_save ") != std::string::npos)
                ++figures.saves;
        }
        return figures;
    }

    // Clicks the tray icon and waits until the board's window (titled "Quorvane board") is mapped, when
    // `open`, or unmapped, and then for `settle` more; the program's CPU meanwhile. None (with the reason
    // kept) when it does not get there in time.
    std::optional<double> clickTrayIcon(bool open, std::chrono::milliseconds settle,
                                        std::chrono::milliseconds timeout = 20s) {
        readLog();
        observer_.drain(0);
        const auto before = bench::processUsage(pid());
        if (!before) return noTime("the program ended");
        if (!bench::runProgram({"xdotool", "mousemove", iconX_, iconY_, "click", "1"}))
            return noTime("xdotool failed");
        bool reached = false;
        for (const auto deadline = Clock::now() + timeout; !reached && Clock::now() < deadline;) {
            pollfd descriptors[] = {{observer_.descriptor(), POLLIN, 0}, {app_->output, POLLIN, 0}};
            ::poll(descriptors, 2, 20);
            readLog();
            const auto events = observer_.drain(0);
            for (const xcb_window_t window : open ? events.mapped : events.unmapped) {
                if (open && observer_.name(window) == "Quorvane board") board_ = window;
                reached |= window == board_;
            }
            if (observer_.failed()) return noTime("the X connection broke");
        }
        if (!reached) return noTime(open ? "the board did not open" : "the board did not close");
        idle(settle);
        const auto after = bench::processUsage(pid());
        if (!after) return noTime("the program ended");
        return after->cpuMs - before->cpuMs;
    }

    // Waits `duration`, reading the log; the program's CPU meanwhile and its memory at the end.
    std::optional<ProcessUsage> idle(std::chrono::milliseconds duration) {
        const auto before = bench::processUsage(pid());
        const auto end = Clock::now() + duration;
        while (Clock::now() < end) {
            pollfd descriptor{app_->output, POLLIN, 0};
            ::poll(&descriptor, 1, 100);
            readLog();
            observer_.drain(0);
        }
        const auto after = bench::processUsage(pid());
        if (!before || !after) return std::nullopt;
        return ProcessUsage{after->cpuMs - before->cpuMs, after->residentKiB};
    }

    const std::string& failure() const { return failure_; }

private:
    bool start() {
        if (!observer_.connect()) return failed("no X connection with XInput 2");
        oneKey_ = observer_.keycodeOf('1');
        twoKey_ = observer_.keycodeOf('2');
        if (oneKey_ == 0 || twoKey_ == 0) return failed("no keycode types 1 or 2");
        const char* home = std::getenv("QV_BENCH_HOME");
        folder_ = (home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                                    : std::filesystem::temp_directory_path()) /
                  ("quorvane-bench-hot-key-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "run");
        std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        if (!writeUser()) return failed("could not write the user's workspace and preferences");

        // A session bus of its own, which starts no service.
        bus_.emplace();
        if (bus_->address().empty()) return failed("dbus-daemon did not start");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
        tray_ = bench::spawnChild({QV_TRAY_HOST});
        if (!tray_ || bench::readLine(tray_->output, 10s) != "ready")
            return failed("the tray host did not start");

        const char* program = std::getenv("QV_BENCH_PROGRAM");
        if (program == nullptr || *program == '\0') program = QV_APP_BINARY;
        // Discoveries and saves are counted from lines the log keeps at its debug level.
        ::setenv("QUORVANE_LOG_LEVEL", "debug", 1);
        app_ = bench::spawnChild({"/bin/sh", "-c", "exec \"$0\" 2>&1", program});
        if (!app_) return failed("quorvane did not start");
        ::fcntl(app_->output, F_SETFL, ::fcntl(app_->output, F_GETFL) | O_NONBLOCK);
        if (!awaitLine("Window observation started for ", 120s)) return failed("quorvane did not get ready");
        const auto docked = bench::readLine(tray_->output, 20s);
        if (!docked || !docked->starts_with("docked ")) return failed("the tray icon did not dock");
        std::istringstream(docked->substr(7)) >> iconX_ >> iconY_;

        // Routed by the rules as they open: Development's xterms are minimised, School's stay.
        for (const ProjectSide* side : {&kSchool, &kDevelopment})
            for (int n = 0; n < kWindowsPerProject; ++n) {
                const int index = static_cast<int>(xterms_.size());
                const std::string geometry =
                    "60x12+" + std::to_string(30 + 40 * index) + "+" + std::to_string(40 + 25 * index);
                const auto child =
                    bench::spawnChild({"xterm", "-class", side->klass, "-geometry", geometry, "-T",
                                       side->id + " " + std::to_string(n), "-e", "sleep", "100000"},
                                      false);
                if (!child) return failed("xterm did not start");
                xterms_.push_back(child->pid);
            }
        const auto deadline = Clock::now() + 120s;
        while (Clock::now() < deadline) {
            schoolWindows_.clear();
            developmentWindows_.clear();
            for (const auto& [window, title] : observer_.clients()) {
                if (title.starts_with(kSchool.id + " ")) schoolWindows_.push_back(window);
                if (title.starts_with(kDevelopment.id + " ")) developmentWindows_.push_back(window);
            }
            if (static_cast<int>(schoolWindows_.size()) == kWindowsPerProject &&
                static_cast<int>(developmentWindows_.size()) == kWindowsPerProject) {
                observer_.watch(schoolWindows_);
                observer_.watch(developmentWindows_);
                const auto sight = observer_.look(schoolWindows_, developmentWindows_);
                if (sight.shown && sight.hidden) break;
            }
            idle(200ms);
        }
        const auto sight = observer_.look(schoolWindows_, developmentWindows_);
        if (!sight.shown || !sight.hidden) return failed("the rules did not put Development's xterms away");
        // The rediscovery bursts that each application's launch starts (16 s long) and the saves of the
        // windows' arrival run out before the first press.
        idle(17s);
        // A round trip lays both projects out once, so that every measured switch finds its windows placed.
        for (int warmUp = 0; warmUp < 2; ++warmUp)
            if (!switchOnce(300ms)) return false;
        return true;
    }

    // The workspace a user who made the two rules has, and preferences with setup skipped.
    bool writeUser() {
        SystemClock clock;
        SystemUuidGenerator uuids;
        SystemProcessInformation processes;
        bool broken = false;
        ProjectStore store(VirtualProject::defaultProjects(), ProjectID{kSchool.id},
                           {clock, uuids, processes, [&](const std::string&) { broken = true; }});
        std::vector<ApplicationRoutingRule> rules;
        for (const ProjectSide* side : {&kSchool, &kDevelopment})
            rules.push_back({uuids.makeRandom(), "x11." + side->klass, ProjectID{side->id}, true});
        if (store.replaceApplicationRules(rules) || broken) return false;
        store.setAutomaticRoutingEnabled(true);
        const auto encoded = encodeWorkspaceDocument(store.workspaceSnapshot());
        if (!encoded) return false;
        const auto data = folder_ / "data" / "com.ulvek.quorvane";
        std::filesystem::create_directories(data);
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
        std::ofstream(data / "workspace-v1.json") << *encoded;
        ::chmod((data / "workspace-v1.json").c_str(), 0600);

        const auto config = folder_ / "config" / "com.ulvek.quorvane";
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        SystemUserDefaults defaults(config / SystemUserDefaults::fileName, folder_);
        UserDefaultsOnboardingProgressStore progress(defaults);
        OnboardingController onboarding(progress, clock);
        onboarding.skip();
        return std::filesystem::exists(config / SystemUserDefaults::fileName);
    }

    // Reads what the program wrote so far into lines; the index of the first new line (from `from` on).
    std::size_t readLog(std::size_t from = SIZE_MAX) {
        const std::size_t first = std::min(from, lines_.size());
        char buffer[8192];
        for (ssize_t count; (count = ::read(app_->output, buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] != '\n') {
                    partial_ += buffer[i];
                    continue;
                }
                if (transcript_) *transcript_ << elapsed() << ' ' << partial_ << '\n';
                lines_.push_back(std::move(partial_));
                partial_.clear();
            }
        }
        return first;
    }

    // Milliseconds since the rig started, to three places.
    std::string elapsed() const {
        char text[32];
        std::snprintf(text, sizeof text, "%10.3f", millisecondsBetween(started_, Clock::now()));
        return text;
    }
    // A line of the rig's own in the transcript.
    void note(const std::string& text) {
        if (transcript_) *transcript_ << elapsed() << " --- " << text << std::endl;
    }

    bool awaitLine(const std::string& text, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        std::size_t from = 0;
        while (Clock::now() < deadline) {
            for (std::size_t index = readLog(from); index < lines_.size(); ++index)
                if (lines_[index].find(text) != std::string::npos) return true;
            from = lines_.size();
            pollfd descriptor{app_->output, POLLIN, 0};
            ::poll(&descriptor, 1, 100);
        }
        return false;
    }

    bool failed(std::string reason) {
        failure_ = std::move(reason);
        return false;
    }
    std::optional<double> noTime(std::string reason) {
        failure_ = std::move(reason);
        return std::nullopt;
    }
    std::optional<SwitchFigures> fail(std::string reason) {
        failure_ = std::move(reason);
        return std::nullopt;
    }

    Observer observer_;
    xcb_keycode_t oneKey_ = 0;
    xcb_keycode_t twoKey_ = 0;
    std::filesystem::path folder_;
    std::optional<testing::PrivateBus> bus_;
    std::optional<bench::Child> tray_;
    std::optional<bench::Child> app_;
    std::vector<pid_t> xterms_;
    std::vector<xcb_window_t> schoolWindows_;
    std::vector<xcb_window_t> developmentWindows_;
    std::string iconX_;
    std::string iconY_;
    xcb_window_t board_ = XCB_NONE;
    std::vector<std::string> lines_;
    std::string partial_;
    const Clock::time_point started_ = Clock::now();
    // QV_BENCH_LOG names a file that gets the program's log with the time of each line and the presses.
    std::unique_ptr<std::ofstream> transcript_ =
        std::getenv("QV_BENCH_LOG") != nullptr ? std::make_unique<std::ofstream>(std::getenv("QV_BENCH_LOG"))
                                               : nullptr;
    bool activeIsSchool_ = true;
    int switches_ = 0;
    std::string failure_;
};

void hotKeySwitchTenAndTen(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("the rig did not start (see standard error)");
    SwitchFigures total;
    for (auto _ : state) {
        const auto figures = rig->switchOnce(kMeasuredSettle);
        if (!figures) return state.SkipWithError(rig->failure().c_str());
        state.SetIterationTime(figures->wallMs / 1000);
        total.wallMs += figures->wallMs;
        total.lastChangeMs += figures->lastChangeMs;
        total.completedMs += figures->completedMs;
        total.cpuMs += figures->cpuMs;
        total.singleDiscoveries += figures->singleDiscoveries;
        total.fullDiscoveries += figures->fullDiscoveries;
        total.saves += figures->saves;
    }
    const auto average = [&](double sum) {
        return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    };
    const double count = static_cast<double>(state.iterations());
    state.counters["fixedWaitsMs"] = kFixedWaitsMs;
    state.counters["perFixedWaits"] = total.wallMs / count / kFixedWaitsMs;
    state.counters["lastChangeMs"] = average(total.lastChangeMs);
    state.counters["completedMs"] = average(total.completedMs);
    state.counters["cpuMs"] = average(total.cpuMs);
    state.counters["oneAppDiscoveries"] = average(total.singleDiscoveries);
    state.counters["allAppDiscoveries"] = average(total.fullDiscoveries);
    state.counters["saves"] = average(total.saves);
}

// The switches up to the count, each as soon as the one before is complete and quiet for a short while,
// then the program left alone.
void idleAfterSwitches(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("the rig did not start (see standard error)");
    const int total = switchesBeforeIdle();
    const std::chrono::milliseconds idleTime = bench::largeSizesWanted() ? 60s : 5s;
    for (auto _ : state) {
        const auto start = bench::processUsage(rig->pid());
        if (!start) return state.SkipWithError("the program ended");
        double firstResidentKiB = start->residentKiB;
        const int first = rig->switches();
        while (rig->switches() < total) {
            if (!rig->switchOnce(300ms)) return state.SkipWithError(rig->failure().c_str());
            if ((rig->switches() - first) % 100 == 0 || rig->switches() == total) {
                const auto usage = bench::processUsage(rig->pid());
                if (!usage) return state.SkipWithError("the program ended");
                std::fprintf(stderr, "after %d switches: resident %.0f KiB, CPU %.0f ms\n", rig->switches(),
                             usage->residentKiB, usage->cpuMs);
            }
            // The memory once the first ten switches have warmed every cache up.
            if (rig->switches() - first == 10)
                firstResidentKiB = bench::processUsage(rig->pid())->residentKiB;
        }
        // The last switch's aftermath runs out, then nothing happens for a while.
        rig->idle(3s);
        const auto idle = rig->idle(idleTime);
        if (!idle) return state.SkipWithError("the program ended");
        state.SetIterationTime(std::chrono::duration<double>(idleTime).count());
        state.counters["switches"] = rig->switches();
        state.counters["idleCpuMsPerMinute"] = idle->cpuMs * (60s / idleTime);
        state.counters["residentMiBEarly"] = firstResidentKiB / 1024;
        state.counters["residentMiB"] = idle->residentKiB / 1024;
    }
}

// Rounds of the board opened and closed from the tray icon and a switch, each step as soon as the one before
// is complete and quiet for a short while: the program's resident memory after the first 50 rounds (or the
// first round when fewer run) and at the end, and its CPU per switch and per opening and closing.
void boardOpensAndSwitches(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("the rig did not start (see standard error)");
    const int total = boardRounds();
    for (auto _ : state) {
        // The first opening waits until the icon is embedded and the tray's strut applied.
        bool opened = false;
        for (int attempt = 0; attempt < 20 && !opened; ++attempt)
            opened = rig->clickTrayIcon(true, 300ms, 1s).has_value();
        if (!opened || !rig->clickTrayIcon(false, 300ms)) return state.SkipWithError(rig->failure().c_str());
        double boardCpuMs = 0;
        double switchCpuMs = 0;
        double warmResidentKiB = 0;
        const auto startedAt = Clock::now();
        for (int round = 1; round <= total; ++round) {
            const auto open = rig->clickTrayIcon(true, 100ms);
            const auto close = open ? rig->clickTrayIcon(false, 100ms) : std::nullopt;
            const auto switched = close ? rig->switchOnce(300ms) : std::nullopt;
            if (!switched) return state.SkipWithError(rig->failure().c_str());
            boardCpuMs += *open + *close;
            switchCpuMs += switched->cpuMs;
            const auto usage = bench::processUsage(rig->pid());
            if (!usage) return state.SkipWithError("the program ended");
            if (round == std::min(kWarmRounds, total)) warmResidentKiB = usage->residentKiB;
            if (round % 50 == 0 || round == total)
                std::fprintf(stderr, "after %d rounds (%.0f s): resident %.0f KiB, CPU %.0f ms\n", round,
                             std::chrono::duration<double>(Clock::now() - startedAt).count(),
                             usage->residentKiB, usage->cpuMs);
        }
        rig->idle(3s);
        const auto end = bench::processUsage(rig->pid());
        if (!end) return state.SkipWithError("the program ended");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - startedAt).count());
        state.counters["rounds"] = total;
        state.counters["residentMiBWarm"] = warmResidentKiB / 1024;
        state.counters["residentMiB"] = end->residentKiB / 1024;
        state.counters["growthMiB"] = (end->residentKiB - warmResidentKiB) / 1024;
        state.counters["cpuMsPerSwitch"] = switchCpuMs / total;
        state.counters["cpuMsPerBoardOpen"] = boardCpuMs / total;
    }
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("hotKeySwitchTenAndTen", quorvane::hotKeySwitchTenAndTen)
        ->Iterations(quorvane::measuredSwitches())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("idleAfterSwitches", quorvane::idleAfterSwitches)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("boardOpensAndSwitches", quorvane::boardOpensAndSwitches)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
