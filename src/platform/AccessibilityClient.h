#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/AXError.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityValue.h"

namespace quorvane {

// Called on the main thread with the element a notification is about and the notification's name.
using AccessibilityNotificationHandler =
    std::function<void(const AccessibilityElement& element, std::string_view notification)>;

// Notification subscriptions for the windows of one process.
class AccessibilityObserver {
public:
    // Destroying an observer stops it.
    virtual ~AccessibilityObserver() = default;

    // Registers a notification on an element. Window notifications registered on the application element
    // arrive for every window of the application. Results: success, notificationAlreadyRegistered (the
    // registration stands), invalidUIElement, notificationUnsupported, or any failure of the call.
    virtual AXError addNotification(const AccessibilityElement& element, std::string_view notification) = 0;
    // notificationNotRegistered when the pair was not registered.
    virtual AXError removeNotification(const AccessibilityElement& element,
                                       std::string_view notification) = 0;

    // Final. Called on the main thread; once it returns the handler is never called again, not even for
    // notifications that were already on their way.
    virtual void stop() = 0;
};

struct ObserverCreation {
    AXError error = AXError::success;
    std::unique_ptr<AccessibilityObserver> observer;  // present exactly on success
};

// The accessibility-style view of other applications' windows. Every call is synchronous and may block
// while the target application answers (bounded by the messaging timeout), so callers make them from
// background threads; an implementation is safe to use from several threads at once.
class AccessibilityClient {
public:
    virtual ~AccessibilityClient() = default;

    virtual AttributeRead copyAttribute(const AccessibilityElement& element, std::string_view attribute) = 0;
    // Reads several attributes in one call without stopping at the first failing one.
    virtual MultipleAttributeRead copyAttributes(const AccessibilityElement& element,
                                                 const std::vector<std::string_view>& attributes) = 0;
    // The same attributes of several applications, one entry per process as copyAttributes reads it. By
    // default one call an application; an implementation that can read them together overrides it.
    virtual std::vector<MultipleAttributeRead> copyApplicationsAttributes(
        const std::vector<std::int32_t>& pids, const std::vector<std::string_view>& attributes);
    virtual SettableCheck isAttributeSettable(const AccessibilityElement& element,
                                              std::string_view attribute) = 0;
    // Writing an attribute that is not settable fails (failure) and changes nothing.
    virtual AXError setAttribute(const AccessibilityElement& element, std::string_view attribute,
                                 const AccessibilityValue& value) = 0;
    virtual AXError performAction(const AccessibilityElement& element, std::string_view action) = 0;

    // The process that owns the element.
    virtual ProcessIdentifierRead pid(const AccessibilityElement& element) = 0;

    // Whether window elements can be mapped to window-server window numbers at all.
    virtual bool supportsWindowNumbers() const = 0;
    // The window-server number of a window element (0 when the window has none).
    virtual WindowNumberRead windowNumber(const AccessibilityElement& element) = 0;

    // Everything a scan reads of a window: `attributes`, the frame, whether it can be moved and resized,
    // and its window number when `withWindowNumber`. By default one call of the above for each part, in
    // that order; an implementation that can answer them together overrides it.
    virtual WindowScanRead scanWindow(const AccessibilityElement& window,
                                      const std::vector<std::string_view>& attributes, bool withWindowNumber);

    // How long a call on the element may wait for its application, in seconds; on the system-wide element
    // it sets the default for every element. 0 restores the built-in default.
    virtual AXError setMessagingTimeout(const AccessibilityElement& element, double seconds) = 0;

    // An observer for the windows of one process; its handler runs on the main thread.
    virtual ObserverCreation createObserver(std::int32_t pid, AccessibilityNotificationHandler handler) = 0;
};

}  // namespace quorvane
