/*
 * Keeps a display layout cached for the main thread and refreshes it from a thread that listens to
 * X events. The constructor selects the events, reads the layout once and only then starts the
 * thread. From there, run gathers events, reads the layout again and posts both together to the
 * main executor, where the layout is replaced and the handlers are called. The main thread's own
 * requests for a read reach run through an atomic flag and a wake-up.
 */
#include "platform/x11/SystemDisplays.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>

#include "platform/HandlerList.h"
#include "platform/x11/X11DisplayReader.h"

namespace quorvane {
namespace {

// A read the server did not answer is tried again after a delay that doubles up to the longest.
constexpr auto firstRetryDelay = std::chrono::milliseconds(100);
constexpr auto longestRetryDelay = std::chrono::milliseconds(2000);
constexpr std::uint32_t beginConfigurationFlag = 1;

}  // namespace

// Held apart from SystemDisplays so that a posted task can keep a weak reference: if the owner is
// gone when the task runs, the task does nothing.
struct SystemDisplays::Shared {
    X11DisplayLayout layout;
    HandlerList<const DisplayEvent&> handlers;
};

Expected<std::unique_ptr<SystemDisplays>, X11ConnectError> SystemDisplays::connect(
    MainExecutor& main, UuidGenerating& uuids, const std::optional<std::string>& display,
    std::chrono::milliseconds requestTimeout) {
    auto connection = X11Connection::open(display, requestTimeout, true);
    if (!connection) return Unexpected{connection.error()};
    return adopt(main, uuids, std::move(connection).value(), requestTimeout);
}

std::unique_ptr<SystemDisplays> SystemDisplays::adopt(MainExecutor& main, UuidGenerating& uuids,
                                                      std::unique_ptr<X11Connection> connection,
                                                      std::chrono::milliseconds requestTimeout) {
    return std::unique_ptr<SystemDisplays>(
        new SystemDisplays(main, uuids, std::move(connection), requestTimeout));
}

SystemDisplays::SystemDisplays(MainExecutor& main, UuidGenerating& uuids,
                               std::unique_ptr<X11Connection> connection,
                               std::chrono::milliseconds requestTimeout)
    : main_(main),
      uuids_(uuids),
      connection_(std::move(connection)),
      reader_(std::make_unique<X11DisplayReader>(*connection_)),
      requestTimeout_(requestTimeout),
      shared_(std::make_shared<Shared>()) {
    // Without RandR there is nothing to list or watch: the lists stay failed and no thread runs.
    if (!connection_->randrFirstEvent()) {
        shared_->layout.error = X11DisplayReader::noAnswer;
        return;
    }
    {
        // Events first, then the read, so that no change after the read goes unseen.
        X11Exchange exchange(*connection_, std::chrono::steady_clock::now() + requestTimeout_);
        const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        exchange.expect(xcb_change_window_attributes_checked(exchange.raw(), connection_->root(),
                                                             XCB_CW_EVENT_MASK, mask));
        exchange.expect(xcb_randr_select_input_checked(
            exchange.raw(), connection_->root(),
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY));
        exchange.wait();
    }
    // Written directly rather than posted, which is sound only because the thread does not exist
    // yet.
    shared_->layout = readLayout();
    thread_.start(
        [this, unanswered = shared_->layout.error == X11DisplayReader::noAnswer] { run(unanswered); });
}

SystemDisplays::~SystemDisplays() {
    thread_.stop();
}

// A failed read becomes a layout that carries the error and empty lists, so callers handle both
// outcomes as one value. Runs in the constructor first and on the thread afterwards.
X11DisplayLayout SystemDisplays::readLayout() {
    passes_.fetch_add(1, std::memory_order_relaxed);
    const auto facts = reader_->read(std::chrono::steady_clock::now() + requestTimeout_, true);
    if (!facts) return {facts.error(), {}, {}};
    return assembleDisplayLayout(*facts, uuids_);
}

std::vector<PlatformScreen> SystemDisplays::screens() {
    return shared_->layout.screens;
}

Expected<std::vector<OnlineDisplay>, std::int32_t> SystemDisplays::onlineDisplays() {
    if (shared_->layout.error) return Unexpected{*shared_->layout.error};
    return shared_->layout.online;
}

Expected<EventSubscription, std::int32_t> SystemDisplays::observeDisplayEvents(
    DisplayEventObserving::Handler handler) {
    if (!connection_->randrFirstEvent()) return Unexpected{X11DisplayReader::noAnswer};
    return shared_->handlers.add(std::move(handler));
}

// Does nothing without a running thread, because no later event would then end the configuration
// begun here.
void SystemDisplays::beginConfiguration() {
    if (!thread_.running()) return;
    shared_->handlers.snapshot().call({DisplayEvent::Kind::reconfiguration, 0, beginConfigurationFlag});
    // Set before the wake-up: in the other order the thread could wake, find nothing asked and go
    // back to sleep.
    rereadAsked_ = true;
    thread_.wake();
}

void SystemDisplays::run(bool reread) {
    // While retry is set, the loop waits before it reads. After an unanswered first read it
    // therefore starts with a wait of 100 ms instead of asking a busy server again at once.
    bool retry = reread;
    auto retryDelay = firstRetryDelay;
    std::vector<DisplayEvent> pending;
    while (!thread_.stopping()) {
        // Empties the whole queue before reading, so a burst of changes costs one read and its
        // events are delivered together.
        while (xcb_generic_event_t* event = connection_->nextEvent()) {
            // The top bit marks events sent by another client with SendEvent; it is masked off to
            // leave the plain type.
            const std::uint8_t type = event->response_type & 0x7f;
            const auto first = connection_->randrFirstEvent();
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (reader_->isWorkAreaOrStrut(property->atom)) {
                    pending.push_back({DisplayEvent::Kind::screenParameters});
                    reread = true;
                } else if (property->window == connection_->root() && reader_->isClientList(property->atom)) {
                    reread = true;  // a dock may have come or gone
                }
            } else if (first && type == *first + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
                pending.push_back({DisplayEvent::Kind::reconfiguration, 0, 0});
                reread = true;
            } else if (first && type == *first + XCB_RANDR_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_randr_notify_event_t*>(event);
                // Zero stands for no particular output. CRTC changes keep it, as only the two
                // output notices name one.
                std::uint32_t display = 0;
                if (notify->subCode == XCB_RANDR_NOTIFY_OUTPUT_CHANGE) display = notify->u.oc.output;
                if (notify->subCode == XCB_RANDR_NOTIFY_OUTPUT_PROPERTY) display = notify->u.op.output;
                pending.push_back({DisplayEvent::Kind::reconfiguration, display, 0});
                reread = true;
            }
            std::free(event);
        }
        if (connection_->isBroken()) break;
        // Reads and clears the flag in one step, so a request that arrives during the read below
        // sets it again and gets a pass of its own. The event pushed here has no begin flag and
        // ends the configuration.
        if (rereadAsked_.exchange(false)) {
            pending.push_back({DisplayEvent::Kind::reconfiguration, 0, 0});
            reread = true;
        }
        if (reread && !retry) {
            X11DisplayLayout layout = readLayout();
            // Only a missing answer is retried. Any other error is handed to the main thread as
            // the new layout, and onlineDisplays then reports it.
            if (layout.error == X11DisplayReader::noAnswer) {
                retry = true;  // the server is busy: try again after the retry delay, events kept
                continue;
            }
            reread = false;
            retryDelay = firstRetryDelay;
            main_.post([weak = std::weak_ptr<Shared>(shared_), layout = std::move(layout),
                        events = std::exchange(pending, {})]() mutable {
                const auto shared = weak.lock();
                if (!shared) return;
                // Compared before the move below, which replaces the old layout.
                const bool changed = !(shared->layout == layout);
                shared->layout = std::move(layout);
                const auto handlers = shared->handlers.snapshot();
                for (const auto& event : events) handlers.call(event);
                // A dock that came or went changes visible frames without a work-area notice of its own.
                if (events.empty() && changed) handlers.call({DisplayEvent::Kind::screenParameters});
            });
            // Back to the queue before sleeping: while waiting for replies xcb may already have
            // taken events off the socket, and polling the descriptor would not show them.
            continue;
        }
        // With no retry due the wait has no time limit and ends on input from the server or a
        // wake-up.
        thread_.wait(connection_->fileDescriptor(), POLLIN,
                     retry ? static_cast<int>(retryDelay.count()) : -1);
        // With no answers the waits run 100, 200, 400, 800, 1600 and then 2000 ms, as 3200 is cut
        // to the longest. A wait cut short by an event doubles the delay too; an answered read
        // resets it.
        if (retry) retryDelay = std::min(2 * retryDelay, longestRetryDelay);
        retry = false;
    }
}

}  // namespace quorvane
