#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/WorkspaceApplicationsProviding.h"
#include "platform/linux/WakeableThread.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DesktopState.h"

namespace quorvane {

// Turns X events into the platform's notifications and events. It owns a connection of its own, on which
// it watches the root window (client list, active window, window manager check), every managed client
// (structure and property changes) and the RandR configuration; a thread of its own reads it. Changes
// seen are re-read in one round trip per batch of events and compared with what was last seen, so each
// notification stands for a real change. Notifications, application and trust events are posted to the
// main executor in the order the changes were seen.
class X11EventReader {
public:
    // Reads the current state (trust and the primary origin are set when this returns), then starts the
    // thread.
    X11EventReader(std::shared_ptr<X11DesktopState> state, std::unique_ptr<X11Connection> connection);
    ~X11EventReader();
    X11EventReader(const X11EventReader&) = delete;
    X11EventReader& operator=(const X11EventReader&) = delete;

    // Waits until every event the server sent before the call has been handled and announced; false when
    // that took longer than `timeout`. Any thread but the reader's.
    bool synchronize(std::chrono::milliseconds timeout);

    // How many events have been handled so far.
    std::uint64_t handledEvents() const { return handled_.load(std::memory_order_relaxed); }

private:
    struct Client {
        std::uint64_t token = 0;
        X11Client facts{};  // as first read; frame, minimised and full-screen state kept current below
        std::optional<Rect> frame{};
        bool minimized = false;
        bool fullScreen = false;
        bool remarked = false;  // i3 floated it or tiled it again since the last update
    };

    void run();
    void drainEvents();
    void handle(const xcb_generic_event_t* event);
    // Tells the observers of each client whose title the drained events changed.
    void announceTitleChanges();
    // Re-reads what events marked as changed; false when the server did not answer in time.
    bool refresh();
    void update(xcb_window_t window, const X11WindowState& facts);
    void reidentify(xcb_window_t window, const X11WindowState& facts);
    void addClient(xcb_window_t window, const X11WindowState& facts);
    void removeClient(xcb_window_t window);
    void setActive(xcb_window_t window);
    void updateApplications();
    void readPrimaryOrigin();
    void setTrusted(bool trusted);
    // The latest synchronisation asked for and not completed yet; 0 when there is none.
    std::uint64_t requestedSynchronization();

    std::shared_ptr<X11DesktopState> state_;
    std::unique_ptr<X11Connection> connection_;
    const X11Atoms& atoms_;

    // Reader thread only.
    std::map<xcb_window_t, Client> clients_;
    std::map<std::int32_t, RunningApplication> running_;
    xcb_window_t active_ = XCB_NONE;
    xcb_window_t lastActive_ = XCB_NONE;  // the last window that was active, kept while none is
    std::int32_t activePid_ = 0;
    xcb_window_t wmCheck_ = XCB_NONE;
    bool rootDirty_ = true;
    bool randrDirty_ = true;
    bool displayChangeAnnounced_ = false;  // in the batch of events being drained
    std::set<xcb_window_t> dirty_;
    std::set<xcb_window_t> unidentified_;  // clients whose pid or class changed
    std::set<xcb_window_t> retitled_;      // clients whose title changed in the events being drained

    std::atomic<std::uint64_t> handled_{0};
    std::mutex syncMutex_;
    std::condition_variable synced_;
    std::uint64_t syncRequested_ = 0;
    std::uint64_t syncCompleted_ = 0;
    WakeableThread thread_{"window events"};
};

}  // namespace quorvane
