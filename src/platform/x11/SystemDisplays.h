#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "platform/DisplayEventObserving.h"
#include "platform/OnlineDisplayListing.h"
#include "platform/ScreenListing.h"
#include "platform/UuidGenerating.h"
#include "platform/linux/WakeableThread.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayLayout.h"

namespace quorvane {

class X11DisplayReader;

// Screens and online displays of an X server, from RandR 1.5 monitors and outputs, EDIDs and the docks'
// struts, with display events. A connection and a thread of its own watch RandR and the work area; on a
// change they read everything again in one pass and hand the result to the main executor, which swaps
// the cached lists before it delivers the events, so a handler reading the lists sees the new ones. A
// read the server does not answer in time, the first one included, is tried again after a delay that
// doubles from 100 ms up to two seconds, or at the next event. The lists, the subscriptions and the
// handlers belong to the main thread; the executor and the UUID source must outlive this object.
class SystemDisplays final : public ScreenListing, public OnlineDisplayListing, public DisplayEventObserving {
public:
    // Reads the displays once before it returns.
    static Expected<std::unique_ptr<SystemDisplays>, X11ConnectError> connect(
        MainExecutor& main, UuidGenerating& uuids, const std::optional<std::string>& display,
        std::chrono::milliseconds requestTimeout = std::chrono::milliseconds(2000));
    // The same over a connection already open, which must keep its events.
    static std::unique_ptr<SystemDisplays> adopt(
        MainExecutor& main, UuidGenerating& uuids, std::unique_ptr<X11Connection> connection,
        std::chrono::milliseconds requestTimeout = std::chrono::milliseconds(2000));
    ~SystemDisplays() override;
    SystemDisplays(const SystemDisplays&) = delete;
    SystemDisplays& operator=(const SystemDisplays&) = delete;

    std::vector<PlatformScreen> screens() override;
    Expected<std::vector<OnlineDisplay>, std::int32_t> onlineDisplays() override;
    // Refused (-1) when the server has no RandR.
    Expected<EventSubscription, std::int32_t> observeDisplayEvents(
        DisplayEventObserving::Handler handler) override;

    // Main thread: the configuration is changing (another connection saw RandR events). Delivers a
    // begin-configuration event at once and has the displays read again, whose result always follows
    // with an event of its own, so a begun configuration always ends.
    void beginConfiguration();

    // How many passes read the displays (the first one included).
    std::uint64_t passes() const { return passes_.load(std::memory_order_relaxed); }

private:
    struct Shared;

    SystemDisplays(MainExecutor& main, UuidGenerating& uuids, std::unique_ptr<X11Connection> connection,
                   std::chrono::milliseconds requestTimeout);
    X11DisplayLayout readLayout();
    // `reread`: the first read went unanswered and is to be tried again.
    void run(bool reread);

    MainExecutor& main_;
    UuidGenerating& uuids_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11DisplayReader> reader_;
    const std::chrono::milliseconds requestTimeout_;
    std::shared_ptr<Shared> shared_;  // main thread
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<bool> rereadAsked_{false};
    WakeableThread thread_{"display events"};
};

}  // namespace quorvane
