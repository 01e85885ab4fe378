#pragma once

#include <memory>

#include "platform/AccessibilityClient.h"

namespace quorvane {

class X11DesktopState;

// The accessibility interface over EWMH/ICCCM: windows are the managed client windows, an application is
// the set of them whose _NET_WM_PID is its pid. Reads take one round trip (reading several attributes at
// once included); writes go to the window manager as EWMH client messages after one round trip that
// checks the window and reads its frame. Every request carries the element's messaging timeout.
class SystemAccessibilityClient final : public AccessibilityClient {
public:
    explicit SystemAccessibilityClient(std::shared_ptr<X11DesktopState> state);

    AttributeRead copyAttribute(const AccessibilityElement& element, std::string_view attribute) override;
    MultipleAttributeRead copyAttributes(const AccessibilityElement& element,
                                         const std::vector<std::string_view>& attributes) override;
    // One read of every client for all the applications.
    std::vector<MultipleAttributeRead> copyApplicationsAttributes(
        const std::vector<std::int32_t>& pids, const std::vector<std::string_view>& attributes) override;
    SettableCheck isAttributeSettable(const AccessibilityElement& element,
                                      std::string_view attribute) override;
    AXError setAttribute(const AccessibilityElement& element, std::string_view attribute,
                         const AccessibilityValue& value) override;
    AXError performAction(const AccessibilityElement& element, std::string_view action) override;
    ProcessIdentifierRead pid(const AccessibilityElement& element) override;
    bool supportsWindowNumbers() const override { return true; }
    WindowNumberRead windowNumber(const AccessibilityElement& element) override;
    // One round trip for all of it.
    WindowScanRead scanWindow(const AccessibilityElement& window,
                              const std::vector<std::string_view>& attributes,
                              bool withWindowNumber) override;
    AXError setMessagingTimeout(const AccessibilityElement& element, double seconds) override;
    ObserverCreation createObserver(std::int32_t pid, AccessibilityNotificationHandler handler) override;

private:
    std::shared_ptr<X11DesktopState> state_;
};

}  // namespace quorvane
