// Application recovery asks the launcher on the main thread whether an application runs: on X11 that
// reads the managed clients once per question. Measured on a private X session (scripts/x-session,
// openbox) with 10 and 50 client applications, beside one listing of the running applications.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/x11/X11Desktop.h"
#include "recovery/WorkspaceApplicationLauncher.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Processes that own no window anywhere: each client application is one of them, with a class of its own.
constexpr std::int32_t firstPid = 4'100'000;

// Client windows on the session's X server and the backend that lists them.
class Rig {
public:
    static Rig* get() {
        static std::unique_ptr<Rig> rig = start();
        return rig.get();
    }
    ~Rig() {
        desktop_.reset();
        main_.runUntilIdle();
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }

    X11Desktop& desktop() { return *desktop_; }

    // Adds client applications until `count` run; true once the backend lists them all.
    bool showApplications(int count) {
        for (; shown_ < count; ++shown_) createWindow(shown_);
        xcb_flush(connection_);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto running = desktop_->applications().runningApplications();
            if (running && static_cast<int>(running->size()) >= count) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

private:
    static std::unique_ptr<Rig> start() {
        std::unique_ptr<Rig> rig(new Rig);
        rig->connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(rig->connection_) != 0) return nullptr;
        auto desktop =
            X11Desktop::connect(rig->main_, rig->pool_, rig->clock_, rig->processes_, X11DesktopOptions{});
        if (!desktop) return nullptr;
        rig->desktop_ = std::move(desktop).value();
        return rig;
    }

    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    void createWindow(int index) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t id = xcb_generate_id(connection_);
        const std::uint32_t background[] = {screen->white_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen->root,
                          static_cast<std::int16_t>(10 * (index % 50)),
                          static_cast<std::int16_t>(8 * (index % 50)), 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, background);
        const std::string name = "Client" + std::to_string(index);
        const std::string windowClass = "client" + std::to_string(index) + '\0' + name + '\0';
        const auto pid = static_cast<std::uint32_t>(firstPid + index);
        const xcb_atom_t normal = intern("_NET_WM_WINDOW_TYPE_NORMAL");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(name.size()), name.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(windowClass.size()), windowClass.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, intern("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &normal);
        xcb_map_window(connection_, id);
    }

    ManualExecutor main_;
    ThreadBackgroundPool pool_{1};
    SystemProcessInformation processes_;
    SystemClock clock_;
    xcb_connection_t* connection_ = nullptr;
    int shown_ = 0;
    std::unique_ptr<X11Desktop> desktop_;
};

// The last client's application, so a linear search goes through every one.
void isApplicationRunning(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb and openbox installed?)");
    const int count = static_cast<int>(state.range(0));
    if (!rig->showApplications(count)) return state.SkipWithError("the clients did not show up");
    WorkspaceApplicationLauncher launcher(rig->desktop().applications());
    const std::string identifier = "x11.Client" + std::to_string(count - 1);
    if (!launcher.isApplicationRunning(identifier)) return state.SkipWithError("the client is not listed");
    for (auto _ : state) benchmark::DoNotOptimize(launcher.isApplicationRunning(identifier));
}

void runningApplications(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb and openbox installed?)");
    const int count = static_cast<int>(state.range(0));
    if (!rig->showApplications(count)) return state.SkipWithError("the clients did not show up");
    for (auto _ : state) benchmark::DoNotOptimize(rig->desktop().applications().runningApplications());
}
// Clients are only ever added, so each size's pair runs before the next size is shown.
BENCHMARK(isApplicationRunning)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(runningApplications)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(isApplicationRunning)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(runningApplications)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
