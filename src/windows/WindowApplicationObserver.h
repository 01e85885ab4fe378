#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "async/BackgroundPool.h"
#include "async/Executor.h"
#include "async/Task.h"
#include "async/TimerScheduling.h"
#include "model/WindowDescriptor.h"
#include "platform/AccessibilityClient.h"
#include "platform/UuidGenerating.h"
#include "windows/WindowObservationTypes.h"

namespace quorvane {

// Follows the windows of one application through accessibility notifications: creation and focus on the
// application, destruction, minimise, restore, move and resize on each window. Turns each notification
// into an event for its owner, and can reconcile: read the window list again, report windows that vanished
// or appeared meanwhile and retry refused subscriptions. Every failed step becomes an issue.
//
// Main thread only. Notifications and reconciliations are handled one at a time in arrival order; the
// attribute reads they need run on the background pool. After `stop` no event or issue is delivered.
class WindowApplicationObserver : public std::enable_shared_from_this<WindowApplicationObserver> {
public:
    using EventHandler =
        std::function<void(WindowObservationEventKind, const std::optional<ObservedWindow>&)>;
    using IssueHandler = std::function<void(const WindowObservationIssue&)>;

    struct Environment {
        AccessibilityClient* client;
        MainExecutor* mainExecutor;
        BackgroundPool* background;
        TimerScheduling* timers;
        UuidGenerating* uuids;
    };

    // An observer that starts at once: it subscribes, or reports why it cannot, as its first piece of work.
    static std::shared_ptr<WindowApplicationObserver> create(RunningApplicationInfo application,
                                                             EventHandler onEvent, IssueHandler onIssue,
                                                             Environment environment);

    WindowApplicationObserver(const WindowApplicationObserver&) = delete;
    WindowApplicationObserver& operator=(const WindowApplicationObserver&) = delete;
    ~WindowApplicationObserver();

    // Final: drops the accessibility observer and everything observed; nothing is delivered afterwards.
    void stop();
    // Reads the window list again (creating the accessibility observer first when that had failed).
    void reconcileWindows();

    const RunningApplicationInfo& application() const { return application_; }
    WindowObservationCapabilities capabilities() const { return capabilities_; }
    WindowApplicationSubscriptions subscriptions() const { return subscriptions_; }
    bool isStopped() const { return isStopped_; }

private:
    struct Work {
        enum class Kind { start, notification, reconcile };
        Kind kind = Kind::start;
        AccessibilityElement element{};
        std::string notification{};
    };

    WindowApplicationObserver(RunningApplicationInfo application, EventHandler onEvent, IssueHandler onIssue,
                              Environment environment);

    void enqueue(Work work);
    static Task<void> drain(std::weak_ptr<WindowApplicationObserver> weak);
    Task<void> perform(Work work);

    Task<void> start();
    Task<void> reconcile();
    Task<void> handleNotification(AccessibilityElement element, std::string name);

    AXError addNotification(std::string_view notification, const AccessibilityElement& element,
                            std::string_view operation, const std::string& windowType);
    void subscribeApplicationNotifications(const AccessibilityElement& application);
    Task<void> observeExistingWindows(AccessibilityElement application);
    Task<bool> observeWindow(AccessibilityElement element);
    Task<void> observeGeometry(AccessibilityElement element);
    Task<bool> isVanished(AccessibilityElement element);
    Task<std::optional<ObservedWindow>> focusedWindowInfo(AccessibilityElement element);
    Task<ObservedWindow> windowInfo(AccessibilityElement element);
    Task<AttributeRead> read(AccessibilityElement element, std::string_view attribute);
    // Role and subrole, as read from the element.
    Task<std::pair<std::optional<std::string>, std::optional<std::string>>> readRoles(
        AccessibilityElement element);
    void reportIssue(std::string_view operation, std::optional<AXError> error,
                     std::optional<std::string> message, std::string windowType);
    void emit(WindowObservationEventKind kind, const std::optional<ObservedWindow>& window);
    void updateCapabilities();
    void reconcileAfterFocusChange();
    ObservedWindow observed(std::uint64_t hash, std::string windowType) const;
    std::string takeRecordedType(std::uint64_t hash);

    RunningApplicationInfo application_;
    WindowObservationCapabilities capabilities_;
    EventHandler onEvent_;
    IssueHandler onIssue_;
    Environment environment_;
    bool isStopped_ = false;
    std::unique_ptr<AccessibilityObserver> observer_;
    std::unordered_map<std::uint64_t, AccessibilityElement> observedWindows_;
    std::unordered_map<std::uint64_t, std::string> observedWindowTypes_;
    std::unordered_set<std::uint64_t> geometryObservedWindows_;
    WindowApplicationSubscriptions subscriptions_;
    bool observesDestruction_ = true;
    std::deque<Work> queue_;
    bool draining_ = false;
};

// The X11 window type in words ("normal window", "dialog", "utility"); "Unknown" when neither role nor
// subrole is present.
std::string observedWindowType(const std::optional<std::string>& role,
                               const std::optional<std::string>& subrole);

}  // namespace quorvane
