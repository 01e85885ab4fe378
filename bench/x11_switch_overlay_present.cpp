// The switch overlay on a private X session (scripts/x-session, openbox), through Qt's xcb platform: the
// time from `show` of the panel for a project to the server's MapNotify of its window, without the fades,
// beside an empty frameless widget of the same size.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "OffscreenQtApplication.h"
#include "XBenchChild.h"
#include "display/DisplayDescriptor.h"
#include "model/VirtualProject.h"
#include "ui/projects/ProjectSwitchOverlayPanel.h"
#include "ui/projects/ProjectSwitchOverlayPanelSurface.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

const DisplayDescriptor kDisplay{1, "Screen 1", Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 800), 1};

// A connection of its own that sees a window's map and unmap.
class MapWatch {
public:
    // Selects structure events on a window that Qt created over another connection. X keeps an
    // event mask per client, so Qt's own selection on the window stays as it was.
    explicit MapWatch(xcb_window_t window) : connection_(xcb_connect(nullptr, nullptr)), window_(window) {
        const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, mask);
        // The reply comes only after the server has handled the mask change sent before it.
        // Without this round trip, Qt's map request on its own connection could be served first
        // and its MapNotify missed.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~MapWatch() { xcb_disconnect(connection_); }
    // A copy would disconnect the same connection a second time.
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // xcb_connect returns an object even when it fails, so the error state has to be asked for
    // instead of testing for null.
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    // Lets Qt run until the server reports `type` (XCB_MAP_NOTIFY or XCB_UNMAP_NOTIFY) for the window.
    bool waitFor(std::uint8_t type, std::chrono::seconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Polls without sleeping, so no sleep interval is added to the measured time. A connection
        // that breaks yields no events, and the wait then ends at the deadline with false.
        while (std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // The top bit marks an event sent by another client, so it is masked off: 0x93
                // becomes 0x13, which is MapNotify.
                const std::uint8_t kind = event->response_type & 0x7f;
                // The window is read through the struct that belongs to the event's kind; other
                // kinds are laid out differently and count as not ours. This must be done before
                // the event is freed.
                const bool ours =
                    kind == XCB_MAP_NOTIFY
                        ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window_
                        : kind == XCB_UNMAP_NOTIFY &&
                              reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window_;
                std::free(event);
                // Events read before the match are dropped, while later ones stay queued for the
                // next wait.
                if (ours && kind == type) return true;
            }
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
};

// Times `show` to MapNotify per iteration; `hide` and its UnmapNotify are outside the timing.
void presentToMap(benchmark::State& state, xcb_window_t window, const std::function<void()>& show,
                  const std::function<void()>& hide) {
    // The watch has to exist before the first show, and its constructor returns only after the
    // server has answered, so the first map is seen too.
    MapWatch watch(window);
    if (!watch.ok()) return state.SkipWithError("no connection to the X session");
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        show();
        if (!watch.waitFor(XCB_MAP_NOTIFY)) return state.SkipWithError("the window was not mapped");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        hide();
        // Waiting here makes the next iteration start from an unmapped window; showing one that is
        // still mapped would bring no MapNotify.
        if (!watch.waitFor(XCB_UNMAP_NOTIFY)) return state.SkipWithError("the window was not unmapped");
    }
}

void BM_SwitchOverlayPresentToMapNotify(benchmark::State& state) {
    bench::benchApplication("xcb");
    ProjectSwitchOverlayPanelSurface surface([] { return false; }, [] { return QRect(0, 0, 1280, 800); });
    const std::vector<VirtualProject>& projects = VirtualProject::defaultProjects();
    // Counts on across iterations, so each show takes the next project and wraps at the end of the
    // list: with 4 projects the order is 0, 1, 2, 3, 0.
    std::size_t next = 0;
    // winId() makes Qt create the native window now, so there is an id to watch before anything is
    // shown.
    const auto window = static_cast<xcb_window_t>(surface.panel().winId());
    presentToMap(
        state, window, [&] { surface.show(projects[next++ % projects.size()], kDisplay, false); },
        [&] { surface.hide(false); });
}

void BM_EmptyWidgetShowToMapNotify(benchmark::State& state) {
    bench::benchApplication("xcb");
    ProjectSwitchOverlayPanelSurface sized([] { return false; }, [] { return QRect(0, 0, 1280, 800); });
    // The panel is shown once, untimed, so that its size can be read and given to the empty
    // widget.
    sized.show(VirtualProject::defaultProjects().front(), kDisplay, false);
    const QSize size = sized.panel().size();
    sized.hide(false);
    // The bypass hint makes the window override-redirect, so the window manager does not take part
    // in mapping it.
    QWidget widget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    widget.resize(size);
    const auto window = static_cast<xcb_window_t>(widget.winId());
    presentToMap(
        state, window,
        [&] {
            widget.show();
            widget.raise();
        },
        [&] { widget.hide(); });
}

// Manual time reports the values given to SetIterationTime, which leave out the hide and the wait
// for its UnmapNotify.
BENCHMARK(BM_SwitchOverlayPresentToMapNotify)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EmptyWidgetShowToMapNotify)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
