#pragma once

#include <cstddef>

#include "platform/GlobalInputMonitoring.h"
#include "platform/HandlerList.h"

namespace quorvane {

// Input a test plays: each event reaches, at once, every subscription whose mask asks for its kind.
// Main thread only.
class SimGlobalInput final : public GlobalInputMonitoring, public DesktopSwitchObserving {
public:
    EventSubscription monitorInput(GlobalInputMask mask, Handler handler) override;
    EventSubscription observeDesktopSwitches(std::function<void()> handler) override;
    // Events are delivered as they are played: nothing is ever pending.
    void afterPendingInput(std::function<void()> done) override { done(); }

    void play(const GlobalInputEvent& event) const;
    void leftDown(Point location, bool inOwnWindow = false) const;
    // A left press inside the application window.
    void leftDownIn(const AccessibilityElement& window, std::int32_t processIdentifier) const;
    void leftDragged(Point location) const;
    void leftUp(Point location) const;
    void keyDown(bool isEscape, bool inOwnWindow = false) const;
    void switchDesktop() const { desktopSwitches_.call(); }

    // Subscriptions alive now, and how many of them ask for key presses.
    std::size_t subscriptionCount() const { return subscribers_.size(); }
    std::size_t keySubscriptionCount() const;

private:
    HandlerList<GlobalInputMask, GlobalInputEvent> subscribers_;
    HandlerList<> desktopSwitches_;
    std::shared_ptr<std::size_t> keySubscriptions_ = std::make_shared<std::size_t>(0);
};

}  // namespace quorvane
