#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11DesktopState.h"
#include "platform/x11/X11EventReader.h"

namespace quorvane {

Expected<std::unique_ptr<X11Desktop>, X11ConnectError> X11Desktop::connect(
    MainExecutor& mainExecutor, BackgroundPool& pool, TimerScheduling& timers,
    const ProcessInformationReading& processes, X11DesktopOptions options) {
    auto requests = X11Connection::open(options.display, options.requestTimeout, false);
    if (!requests) return Unexpected{requests.error()};
    auto events = X11Connection::open(options.display, options.requestTimeout, true);
    if (!events) return Unexpected{events.error()};
    auto state = std::make_shared<X11DesktopState>(mainExecutor, pool, timers, processes,
                                                   std::move(requests).value(), std::move(options));
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(state), std::move(events).value()));
}

X11Desktop::X11Desktop(std::shared_ptr<X11DesktopState> state, std::unique_ptr<X11Connection> events)
    : state_(std::move(state)),
      accessibility_(state_),
      applications_(state_),
      trust_(state_),
      windowList_(state_),
      pointer_(state_),
      screenCapture_(state_),
      overlayStacking_(state_),
      taskbarListing_(state_),
      reader_(std::make_unique<X11EventReader>(state_, std::move(events))) {}

std::unique_ptr<SystemWindowImages> X11Desktop::makeWindowImages(ScreenListing& screens) {
    return std::make_unique<SystemWindowImages>(state_, windowList_, screens, screenCapture_);
}

X11Desktop::~X11Desktop() {
    state_->close();
    reader_.reset();
}

EventSubscription X11Desktop::observeDisplayChanges(std::function<void()> handler) {
    return state_->subscribeDisplayChanges(std::move(handler));
}

EventSubscription X11Desktop::observeConnectionLoss(std::function<void()> handler) {
    return state_->subscribeConnectionLoss(std::move(handler));
}

std::optional<std::pair<AccessibilityElement, std::int32_t>> X11Desktop::listedWindow(
    std::uint32_t window) const {
    const std::optional<std::uint64_t> token = state_->registry.knownToken(window);
    if (!token) return std::nullopt;
    const std::optional<X11WindowIdentity> identity = state_->registry.identity(window);
    if (!identity || !identity->pid) return std::nullopt;
    return std::pair(AccessibilityElement::window(*token), *identity->pid);
}

bool X11Desktop::synchronize(std::chrono::milliseconds timeout) {
    return reader_->synchronize(timeout);
}

std::uint64_t X11Desktop::handledEvents() const {
    return reader_->handledEvents();
}

std::uint64_t X11Desktop::roundTrips() const {
    return state_->connection().roundTrips();
}

std::uint64_t X11Desktop::requests() const {
    return state_->connection().requests();
}

}  // namespace quorvane
