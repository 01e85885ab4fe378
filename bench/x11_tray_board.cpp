// From a click on the tray icon until the board is mapped, with the real executable on the X rig: an XEmbed
// tray at the top of the screen (the test tray host), quorvane on a session bus of its own without a
// StatusNotifierItem watcher (so its icon docks in that tray), and `xdotool click 1` on the icon. The time
// runs from the start of xdotool until the server reports the board's window mapped; a second click closes
// the board between iterations. Beside it, xdotool's own start and exit without a click.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "XBenchChild.h"
#include "support/PrivateBus.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::runProgram;

void stop(std::optional<bench::Child>& child) {
    if (!child) return;
    ::kill(child->pid, SIGTERM);
    ::close(child->input);
    ::close(child->output);
    ::waitpid(child->pid, nullptr, 0);
    child.reset();
}

// The tray, the bus and quorvane, started once for every benchmark, and an X connection that watches
// the root window's children being mapped and unmapped.
class Rig {
public:
    static Rig* get() {
        static std::unique_ptr<Rig> rig = start();
        return rig.get();
    }
    Rig() = default;
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    ~Rig() {
        stop(app_);
        stop(tray_);
        bus_.reset();
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }

    const std::string& iconX() const { return iconX_; }
    const std::string& iconY() const { return iconY_; }

    // Waits until the board's window was mapped (`mapped`) or unmapped; false after `timeout`.
    bool awaitBoard(bool mapped, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool found = isBoardEvent(event, mapped);
                std::free(event);
                if (found) return true;
            }
            if (xcb_connection_has_error(connection_) != 0) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            // Quorvane's log is read away as it comes, so that a full pipe never stops it.
            pollfd descriptors[] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                                    {app_->output, POLLIN, 0}};
            if (::poll(descriptors, 2, static_cast<int>(left.count())) > 0 && descriptors[1].revents != 0) {
                char buffer[4096];
                if (::read(app_->output, buffer, sizeof buffer) <= 0) return false;
            }
        }
    }

private:
    static std::unique_ptr<Rig> start() {
        auto rig = std::make_unique<Rig>();
        freshFolders();
        rig->connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(rig->connection_) != 0) return nullptr;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(rig->connection_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(rig->connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(rig->connection_);

        // A session bus of its own, which starts no service: no StatusNotifierItem watcher, so the icon is an
        // XEmbed one.
        rig->bus_.emplace();
        if (rig->bus_->address().empty()) return nullptr;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", rig->bus_->address().c_str(), 1);

        rig->tray_ = bench::spawnChild({QV_TRAY_HOST});
        if (!rig->tray_ || bench::readLine(rig->tray_->output, 10s) != "ready") return nullptr;
        rig->app_ = bench::spawnChild({"/bin/sh", "-c", "exec \"$0\" 2>&1", QV_APP_BINARY});
        if (!rig->app_ || !rig->awaitLaunch()) return nullptr;
        const auto docked = bench::readLine(rig->tray_->output, 20s);
        if (!docked || docked->rfind("docked ", 0) != 0) return nullptr;
        std::istringstream(docked->substr(7)) >> rig->iconX_ >> rig->iconY_;
        if (!runProgram({"xdotool", "mousemove", rig->iconX_, rig->iconY_})) return nullptr;
        // A first opening and closing, once the icon is embedded and the tray's strut applied: clicks
        // until the board shows (bounded), then one that closes it.
        bool shown = false;
        for (int attempt = 0; attempt < 20 && !shown; ++attempt)
            shown = runProgram({"xdotool", "click", "1"}) && rig->awaitBoard(true, 1s);
        if (!shown || !runProgram({"xdotool", "click", "1"}) || !rig->awaitBoard(false, 20s)) return nullptr;
        return rig;
    }

    // A fresh user's folders, so that the run starts without a workspace file.
    static void freshFolders() {
        const auto folder =
            std::filesystem::temp_directory_path() / ("quorvane-bench-tray-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    }

    bool awaitLaunch() {
        while (const auto line = bench::readLine(app_->output, 30s))
            if (line->find("Quorvane launched") != std::string::npos) return true;
        return false;
    }

    // Whether the event maps (or unmaps) the board: a window titled "Quorvane board", learnt once.
    bool isBoardEvent(const xcb_generic_event_t* event, bool mapped) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (mapped && type == XCB_MAP_NOTIFY) {
            const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            if (board_ == XCB_NONE && isBoard(window)) board_ = window;
            return window == board_;
        }
        if (!mapped && type == XCB_UNMAP_NOTIFY)
            return reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == board_;
        return false;
    }
    bool isBoard(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        if (reply == nullptr) return false;
        const std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return name == "Quorvane board";
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t board_ = XCB_NONE;
    std::optional<testing::PrivateBus> bus_;
    std::optional<bench::Child> tray_;
    std::optional<bench::Child> app_;
    std::string iconX_;
    std::string iconY_;
};

void BM_TrayClickToBoardMapped(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("the tray, the bus or quorvane did not start");
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto click = bench::spawnChild({"xdotool", "click", "1"}, false);
        if (!click) return state.SkipWithError("xdotool did not start");
        const bool mapped = rig->awaitBoard(true, 20s);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        ::waitpid(click->pid, nullptr, 0);
        if (!mapped) return state.SkipWithError("the board was not mapped");
        // A second click on the icon closes it again.
        if (!runProgram({"xdotool", "click", "1"}) || !rig->awaitBoard(false, 20s))
            return state.SkipWithError("the board did not close");
    }
}
BENCHMARK(BM_TrayClickToBoardMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// What xdotool's start costs on its own: it moves the pointer where it already is.
void BM_XdotoolWithoutClick(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("the tray, the bus or quorvane did not start");
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!runProgram({"xdotool", "mousemove", rig->iconX(), rig->iconY()}))
            return state.SkipWithError("xdotool failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_XdotoolWithoutClick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
