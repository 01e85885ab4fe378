#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/Clocks.h"
#include "model/Timestamp.h"
#include "model/WindowDescriptor.h"
#include "platform/AccessibilityClient.h"
#include "platform/ProcessInformationReading.h"
#include "platform/Uuid.h"
#include "platform/UuidGenerating.h"

namespace quorvane {

// The fixed text of an accessibility error code, e.g. "invalid UI element"; "unknown Accessibility error"
// for a code without one.
std::string_view accessibilityErrorDescription(std::int32_t code);

// One diagnostic of a scan: a failed or unexpected read, or a window that is not managed.
struct WindowDiscoveryIssue {
    Uuid id;
    std::string applicationName;
    std::int32_t processIdentifier = 0;
    // "application", or "window " and the window's 1-based position in its application's list.
    std::string context;
    // The attribute read, or "Eligibility" for a filtered window.
    std::string attribute;
    std::optional<std::int32_t> errorCode;
    std::string message;

    // "Name · context · attribute: message", then " [code]" when there is a code.
    std::string description() const;

    friend bool operator==(const WindowDiscoveryIssue&, const WindowDiscoveryIssue&) = default;
};

// The result of one scan.
struct WindowDiscoverySnapshot {
    // Applications given to the scan, those whose windows could not be read included.
    int applicationsScanned = 0;
    std::set<std::int32_t> failedApplicationProcessIdentifiers;
    // Manageable windows, sorted by application name and title key (equal keys keep scan order).
    std::vector<WindowDescriptor> managedWindows;
    // Every window read, in scan order.
    std::vector<WindowDescriptor> observedWindows;
    int filteredWindows = 0;
    // Per application whose window list was read: its number of filtered windows.
    std::map<std::int32_t, int> filteredWindowsByProcess;
    std::vector<WindowDiscoveryIssue> issues;
    double elapsedMilliseconds = 0;
    WallTime capturedAt;
};

// A window's title read on its own.
struct WindowTitleRead {
    // False when the window did not answer (it went, or timed out): nothing is known of its title.
    bool answered = false;
    // As a scan reads it; absent when the window has none.
    std::optional<std::string> title;

    friend bool operator==(const WindowTitleRead&, const WindowTitleRead&) = default;
};

// Reads the windows of running applications through the accessibility interface. Every read is
// blocking, so the service runs off the main thread; it changes no window and never throws. Copies share
// the collaborators, which must outlive them and are safe to use from any thread.
class WindowDiscoveryService {
public:
    WindowDiscoveryService(AccessibilityClient& elementClient, const ProcessInformationReading& processes,
                           const ClockReading& clock, UuidGenerating& uuids)
        : elementClient_(&elementClient), processes_(&processes), clock_(&clock), uuids_(&uuids) {}

    // The windows of every application, in the given order; one issue per failed read and per filtered
    // window.
    WindowDiscoverySnapshot discover(const std::vector<RunningApplicationInfo>& applications) const;

    // One window of an application, read as a scan of the application reads it, without reading its other
    // windows; none when the application cannot be read or does not list the window (any more).
    std::optional<WindowDescriptor> discoverWindow(const RunningApplicationInfo& application,
                                                   std::uint64_t windowHash) const;

    // One window at its 0-based position in its application's list.
    WindowDescriptor readWindow(const AccessibilityElement& window, std::size_t index,
                                bool applicationIsFrontmost, const RunningApplicationInfo& application,
                                const std::optional<Timestamp>& processStartTime,
                                std::vector<WindowDiscoveryIssue>& issues) const;

    // The window's title alone, cut as a scan cuts it.
    WindowTitleRead readTitle(const AccessibilityElement& window) const;

private:
    struct IssueSource {
        const std::string& applicationName;
        std::int32_t processIdentifier;
        const std::string& context;
    };

    struct ApplicationRead {
        bool frontmost = false;
        std::optional<AccessibilityElementList> windows;  // none when the list could not be read
    };
    static const std::vector<std::string_view> applicationAttributes;
    // The application's front state and window list from its read of applicationAttributes, with an issue
    // for each failed read.
    ApplicationRead readApplication(const RunningApplicationInfo& application, MultipleAttributeRead reads,
                                    std::vector<WindowDiscoveryIssue>& issues) const;

    void addIssue(std::vector<WindowDiscoveryIssue>& issues, const IssueSource& source,
                  std::string_view attribute, std::optional<std::int32_t> code, std::string message) const;
    template <class T>
    std::optional<T> valueOf(const AttributeRead& read, std::string_view attribute,
                             std::string_view expectedMessage, const IssueSource& source,
                             std::vector<WindowDiscoveryIssue>& issues) const;
    WindowBooleanState fullScreenState(const AttributeRead& read, const IssueSource& source,
                                       std::vector<WindowDiscoveryIssue>& issues) const;
    WindowBooleanState settableState(const SettableCheck& check, std::string_view attribute,
                                     const IssueSource& source,
                                     std::vector<WindowDiscoveryIssue>& issues) const;

    AccessibilityClient* elementClient_;
    const ProcessInformationReading* processes_;
    const ClockReading* clock_;
    UuidGenerating* uuids_;
};

// The message of the issue recorded for a window that is not managed; empty for manageable visibilities.
std::string_view filteredWindowMessage(WindowVisibility visibility);

}  // namespace quorvane
