#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "platform/GlobalInputMonitoring.h"
#include "platform/HandlerList.h"
#include "platform/linux/WakeableThread.h"

namespace quorvane {

class X11Connection;
class PointerLocating;

// Desktop-wide input from XInput 2.2 raw events on the root window of a connection of its own, read on a
// thread of its own: button presses and releases while anyone listens, motion only while the left button
// is down, key presses only while a subscription asks for them. Raw events carry no position: the pointer
// is queried once per batch. A key press is reported only as Escape or not; no key code leaves this class
// and nothing about keys is logged or kept. Also reports desktop switches (`_NET_CURRENT_DESKTOP`).
class SystemGlobalInput final : public GlobalInputMonitoring, public DesktopSwitchObserving {
public:
    // An application window the desktop lists, with its process.
    struct ListedWindow {
        AccessibilityElement element;
        std::int32_t processIdentifier = 0;
    };
    // The listed application window an X window is, if any (reader thread).
    using WindowLookup = std::function<std::optional<ListedWindow>(std::uint32_t window)>;

    // None when the server has no XInput 2.2.
    // `pointer` gives the pointer's place in global top-left coordinates (any thread).
    static std::unique_ptr<SystemGlobalInput> connect(
        Executor& main, const std::optional<std::string>& display, PointerLocating& pointer,
        std::int32_t ownProcessIdentifier, std::chrono::milliseconds timeout, WindowLookup listedWindow = {});
    ~SystemGlobalInput() override;
    SystemGlobalInput(const SystemGlobalInput&) = delete;
    SystemGlobalInput& operator=(const SystemGlobalInput&) = delete;

    // Main thread.
    EventSubscription monitorInput(GlobalInputMask mask, Handler handler) override;
    EventSubscription observeDesktopSwitches(std::function<void()> handler) override;
    // One round trip on the reader's connection: the events the server sent before its answer are
    // delivered first.
    void afterPendingInput(std::function<void()> done) override;

private:
    SystemGlobalInput(Executor& main, std::unique_ptr<X11Connection> connection, std::uint8_t xinputOpcode,
                      PointerLocating& pointer, std::int32_t ownProcessIdentifier,
                      std::chrono::milliseconds timeout, WindowLookup listedWindow);

    struct Raw {
        GlobalInputEvent::Kind kind;
        bool isEscape = false;
    };

    void run();
    // Selects the raw events wanted now; reader thread or main thread.
    void select();
    void readEscapeKeys();
    // Under the pointer: whether the root's child or the window inside it is the program's own, and the
    // listed application window the pointer is in.
    struct UnderPointer {
        bool own = false;
        std::optional<ListedWindow> listed;
    };
    UnderPointer underPointer();
    // The listed window inside `frame` (a root's child), for a pointer on the frame's own parts.
    std::optional<ListedWindow> listedInside(std::uint32_t frame);
    bool isOwnFocus();
    bool isOwnWindow(std::uint32_t window);
    void deliver(std::vector<GlobalInputEvent> events, bool desktopSwitched,
                 std::vector<std::function<void()>> caughtUp = {});

    Executor& main_;
    std::unique_ptr<X11Connection> connection_;
    std::uint8_t xinputOpcode_;
    PointerLocating& pointer_;
    std::int32_t ownProcessIdentifier_;
    std::chrono::milliseconds timeout_;
    WindowLookup listedWindow_;

    // Shared with the reader thread.
    std::atomic<int> listeners_{0};
    std::atomic<int> keyListeners_{0};
    std::atomic<bool> leftDown_{false};
    std::mutex selectMutex_;
    std::mutex catchUpMutex_;
    std::vector<std::function<void()>> catchUps_;  // under catchUpMutex_
    bool reading_ = true;                          // under catchUpMutex_
    WakeableThread thread_{"desktop-wide input"};

    // Reader thread only.
    std::set<std::uint8_t> escapeKeys_;

    // Main thread only; shared with delivery jobs.
    std::shared_ptr<HandlerList<GlobalInputEvent>> handlers_ =
        std::make_shared<HandlerList<GlobalInputEvent>>();
    std::shared_ptr<HandlerList<>> desktopSwitches_ = std::make_shared<HandlerList<>>();
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace quorvane
