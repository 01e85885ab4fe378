/*
 * Follows the windows of one application through accessibility notifications and turns what it
 * learns into events and issues for two handlers. Start, notifications and reconciliations all
 * become work items in one queue, which a single drain task performs one after another, so two
 * items do not interleave even though they suspend on background reads. Tracked windows are keyed
 * by element hash in maps that these items share. A stop can still arrive during a suspension, so
 * code that resumes checks isStopped_ before it changes the maps. Reconciliation compares the maps
 * with the application's current window list and makes up for missed notifications and failed
 * subscriptions.
 */
#include "windows/WindowApplicationObserver.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "async/OnBackground.h"
#include "async/TaskHandle.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"
#include "windows/WindowScan.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
namespace attr = ax::attribute;
namespace note = ax::notification;

constexpr std::string_view kApplicationWindowType = "Application or unknown window";
constexpr std::string_view kUnexpectedValue = "window property had an unexpected type";
constexpr std::string_view kUnknownType = "Unknown";
constexpr Duration kFocusReconciliationDelay = 50ms;

// An already registered notification counts as success, so a subscription can be tried again
// without being reported as a failure.
bool countsAsSubscribed(AXError result) {
    return result == AXError::success || result == AXError::notificationAlreadyRegistered;
}

std::optional<std::string> textOf(const AttributeRead& read) {
    if (const std::string* text = read.get<std::string>()) return *text;
    return std::nullopt;
}

// Holds the observer weakly, so a pending delay does not prolong its life. The timers are a plain
// pointer and must outlive the wait.
Task<void> reconcileAfterDelay(std::weak_ptr<WindowApplicationObserver> weak, TimerScheduling* timers) {
    // A cancelled sleep still leads to the reconciliation.
    static_cast<void>(co_await timers->sleep(kFocusReconciliationDelay));
    if (const auto observer = weak.lock()) observer->reconcileWindows();
}

}  // namespace

// The words are chosen from role and subrole together; one of them is enough, and with neither the
// type is "Unknown". The views point into the arguments, which outlive the call.
std::string observedWindowType(const std::optional<std::string>& role,
                               const std::optional<std::string>& subrole) {
    if (!role && !subrole) return std::string(kUnknownType);
    const auto view = [](const std::optional<std::string>& name) -> std::optional<std::string_view> {
        if (name) return *name;
        return std::nullopt;
    };
    return std::string(ax::windowTypeWords(view(role), view(subrole)));
}

std::shared_ptr<WindowApplicationObserver> WindowApplicationObserver::create(
    RunningApplicationInfo application, EventHandler onEvent, IssueHandler onIssue, Environment environment) {
    std::shared_ptr<WindowApplicationObserver> observer(new WindowApplicationObserver(
        std::move(application), std::move(onEvent), std::move(onIssue), environment));
    // Queued here and not in the constructor, because weak_from_this yields nothing until a
    // shared_ptr owns the object.
    observer->enqueue({Work::Kind::start});
    return observer;
}

WindowApplicationObserver::WindowApplicationObserver(RunningApplicationInfo application, EventHandler onEvent,
                                                     IssueHandler onIssue, Environment environment)
    : application_(std::move(application)),
      onEvent_(std::move(onEvent)),
      onIssue_(std::move(onIssue)),
      environment_(environment) {}

WindowApplicationObserver::~WindowApplicationObserver() {
    stop();
}

// The flag is set first, so work that resumes later finds it and gives up. Clearing the maps
// invalidates iterators into them, so code that suspends must look its entries up again
// afterwards.
void WindowApplicationObserver::stop() {
    isStopped_ = true;
    if (observer_) observer_->stop();
    observer_.reset();
    observedWindows_.clear();
    observedWindowTypes_.clear();
    geometryObservedWindows_.clear();
    queue_.clear();
}

void WindowApplicationObserver::reconcileWindows() {
    enqueue({Work::Kind::reconcile});
}

void WindowApplicationObserver::enqueue(Work work) {
    if (isStopped_) return;
    queue_.push_back(std::move(work));
    // A running drain picks up the new item itself. Spawning a second one would let two items run
    // interleaved over the same maps.
    if (draining_) return;
    draining_ = true;
    spawn(*environment_.mainExecutor, drain(weak_from_this()));
}

Task<void> WindowApplicationObserver::drain(std::weak_ptr<WindowApplicationObserver> weak) {
    while (true) {
        // The strong reference lasts for one item, so the observer cannot be destroyed while
        // perform is suspended, yet an idle or abandoned one is not kept alive by its queue.
        const auto self = weak.lock();
        if (!self) co_return;
        if (self->isStopped_ || self->queue_.empty()) {
            // No suspension lies between finding the queue empty and clearing the flag; otherwise
            // an item added in between would wait with no drain to run it.
            self->draining_ = false;
            co_return;
        }
        Work work = std::move(self->queue_.front());
        self->queue_.pop_front();
        co_await self->perform(std::move(work));
    }
}

Task<void> WindowApplicationObserver::perform(Work work) {
    switch (work.kind) {
        case Work::Kind::start:
            co_await start();
            break;
        case Work::Kind::reconcile:
            co_await reconcile();
            break;
        case Work::Kind::notification:
            co_await handleNotification(work.element, std::move(work.notification));
            break;
    }
}

// The element is taken by value, as in the other coroutines here, because a reference could dangle
// once the caller's object is gone while the read is suspended. The name is copied into the frame
// for the same reason.
Task<AttributeRead> WindowApplicationObserver::read(AccessibilityElement element,
                                                    std::string_view attribute) {
    AccessibilityClient* client = environment_.client;
    const std::string name(attribute);
    // The call captures only plain values and a reference into this frame, which outlives it.
    AttributeRead result = co_await onBackground(
        *environment_.background, [client, element, &name] { return client->copyAttribute(element, name); });
    co_return result;
}

// A failed read or a value that is not text becomes an absent name, so callers cannot tell an
// error from a missing attribute; isVanished therefore reads the role itself.
Task<std::pair<std::optional<std::string>, std::optional<std::string>>> WindowApplicationObserver::readRoles(
    AccessibilityElement element) {
    const AttributeRead role = co_await read(element, attr::role);
    const AttributeRead subrole = co_await read(element, attr::subrole);
    co_return std::pair(textOf(role), textOf(subrole));
}

Task<void> WindowApplicationObserver::start() {
    // The callback is handed to an observer that this object owns, so a strong capture would form
    // a cycle and keep both alive.
    const std::weak_ptr<WindowApplicationObserver> weak = weak_from_this();
    ObserverCreation created = environment_.client->createObserver(
        application_.processIdentifier, [weak](const AccessibilityElement& element, std::string_view name) {
            if (const auto self = weak.lock())
                self->enqueue({Work::Kind::notification, element, std::string(name)});
        });
    // On failure observer_ stays null, which is how a later reconcile knows that it has to try the
    // start again.
    if (created.error != AXError::success || !created.observer) {
        reportIssue("Create window event watcher", created.error, std::nullopt,
                    std::string(kApplicationWindowType));
        updateCapabilities();
        co_return;
    }
    observer_ = std::move(created.observer);
    const AccessibilityElement application =
        AccessibilityElement::application(application_.processIdentifier);
    subscribeApplicationNotifications(application);
    co_await observeExistingWindows(application);
    updateCapabilities();
}

AXError WindowApplicationObserver::addNotification(std::string_view notification,
                                                   const AccessibilityElement& element,
                                                   std::string_view operation,
                                                   const std::string& windowType) {
    // Without an observer, for example after a stop during a suspension, this returns an error but
    // reports no issue.
    if (!observer_) return AXError::invalidUIElementObserver;
    const AXError result = observer_->addNotification(element, notification);
    if (!countsAsSubscribed(result)) reportIssue(operation, result, std::nullopt, windowType);
    logging::windowing().log(countsAsSubscribed(result) ? LogLevel::debug : LogLevel::notice,
                             "%{public}s for %{public}s returned %{public}s", operation, application_.name,
                             statusText(code(result)));
    return result;
}

// The flags remember what already succeeded, so the repeated calls from reconcile try again just
// the subscriptions that failed before.
void WindowApplicationObserver::subscribeApplicationNotifications(const AccessibilityElement& application) {
    const std::string type(kApplicationWindowType);
    if (!subscriptions_.observesCreation)
        subscriptions_.observesCreation = countsAsSubscribed(
            addNotification(note::windowCreated, application, "Observe window creation", type));
    if (!subscriptions_.observesFocus)
        subscriptions_.observesFocus = countsAsSubscribed(
            addNotification(note::focusedWindowChanged, application, "Observe focused window changes", type));
    updateCapabilities();
}

// Windows that exist at the start are recorded without a created event, as the result of
// observeWindow is dropped. A failed list read withdraws the destruction capability, since those
// windows could not be subscribed.
Task<void> WindowApplicationObserver::observeExistingWindows(AccessibilityElement application) {
    const AttributeRead windows = co_await read(application, attr::windows);
    if (isStopped_) co_return;
    if (const auto* elements = windows.get<AccessibilityElementList>()) {
        for (const AccessibilityElement& element : *elements)
            static_cast<void>(co_await observeWindow(element));
        co_return;
    }
    if (windows.succeeded())
        reportIssue("Read windows for observers", std::nullopt, std::string(kUnexpectedValue),
                    std::string(kApplicationWindowType));
    else
        reportIssue("Read windows for observers", windows.error, std::nullopt,
                    std::string(kApplicationWindowType));
    observesDestruction_ = false;
}

// Returns true when the window was newly recorded, which callers use to decide whether to announce
// it. A known window returns false, so a repeated created notification causes no second event.
Task<bool> WindowApplicationObserver::observeWindow(AccessibilityElement element) {
    const std::uint64_t hash = element.hash();
    if (observedWindows_.contains(hash)) co_return false;
    const auto [role, subrole] = co_await readRoles(element);
    // Checked again because the role reads suspend, and a stop in the meantime has emptied the
    // maps; inserting now would fill them again.
    if (isStopped_ || observedWindows_.contains(hash)) co_return false;
    const std::string type = observedWindowType(role, subrole);
    // Recorded before subscribing, so a window whose destruction cannot be observed is still
    // tracked and reconcile can notice that it is gone.
    observedWindows_.insert_or_assign(hash, element);
    observedWindowTypes_.insert_or_assign(hash, type);
    if (!countsAsSubscribed(
            addNotification(note::elementDestroyed, element, "Observe window destruction", type)))
        observesDestruction_ = false;
    // These results do not affect the capabilities; a failure is reported inside addNotification
    // and the window stays tracked.
    addNotification(note::windowMiniaturized, element, "Observe window minimization", type);
    addNotification(note::windowDeminiaturized, element, "Observe window restoration", type);
    addNotification(note::titleChanged, element, "Observe window title changes", type);
    co_await observeGeometry(element);
    updateCapabilities();
    co_return true;
}

// Subscribes to movement and resizing for standard windows. The roles are read afresh because they
// may have changed since the window was recorded, so a window passed over earlier can qualify on a
// later restoration or reconciliation.
Task<void> WindowApplicationObserver::observeGeometry(AccessibilityElement element) {
    const std::uint64_t hash = element.hash();
    if (!observedWindows_.contains(hash) || geometryObservedWindows_.contains(hash)) co_return;
    const auto [role, subrole] = co_await readRoles(element);
    if (isStopped_ || !observedWindows_.contains(hash)) co_return;
    if (role != ax::role::window || subrole != ax::subrole::standardWindow) co_return;
    const std::string type = observedWindowType(role, subrole);
    observedWindowTypes_.insert_or_assign(hash, type);
    const bool moves =
        countsAsSubscribed(addNotification(note::moved, element, "Observe window movement", type));
    const bool resizes =
        countsAsSubscribed(addNotification(note::resized, element, "Observe window resizing", type));
    // Marked when both succeed. If movement succeeds and resizing fails, the next pass asks for
    // both again, and movement then answers that it is already registered, which counts as
    // success.
    if (moves && resizes) geometryObservedWindows_.insert(hash);
}

// Just the invalid-element error proves that a window is gone. Other errors, such as one from a
// busy application, leave it tracked.
Task<bool> WindowApplicationObserver::isVanished(AccessibilityElement element) {
    const AttributeRead role = co_await read(element, attr::role);
    co_return role.error == AXError::invalidUIElement;
}

ObservedWindow WindowApplicationObserver::observed(std::uint64_t hash, std::string windowType) const {
    return {{application_.processIdentifier, hash}, std::move(windowType)};
}

// Removes the type as it returns it, so an entry does not outlive its window and a later window
// with the same hash cannot inherit it.
std::string WindowApplicationObserver::takeRecordedType(std::uint64_t hash) {
    const auto recorded = observedWindowTypes_.find(hash);
    if (recorded == observedWindowTypes_.end()) return std::string(kUnknownType);
    std::string type = std::move(recorded->second);
    observedWindowTypes_.erase(recorded);
    return type;
}

// Prefers the recorded type, which needs no read and works even when the element no longer
// answers. A type read for an untracked window is returned but not stored.
Task<ObservedWindow> WindowApplicationObserver::windowInfo(AccessibilityElement element) {
    const std::uint64_t hash = element.hash();
    if (const auto recorded = observedWindowTypes_.find(hash); recorded != observedWindowTypes_.end())
        co_return observed(hash, recorded->second);
    const auto [role, subrole] = co_await readRoles(element);
    co_return observed(hash, observedWindowType(role, subrole));
}

Task<std::optional<ObservedWindow>> WindowApplicationObserver::focusedWindowInfo(
    AccessibilityElement element) {
    const AttributeRead role = co_await read(element, attr::role);
    // The notification may carry an element that is not a window; then the application is asked
    // for its focused window instead.
    if (textOf(role) == ax::role::window) co_return co_await windowInfo(element);
    const AttributeRead focused =
        co_await read(AccessibilityElement::application(application_.processIdentifier), attr::focusedWindow);
    if (const auto* window = focused.get<AccessibilityElement>()) co_return co_await windowInfo(*window);
    if (focused.succeeded())
        reportIssue("Read focused window", std::nullopt, std::string(kUnexpectedValue),
                    std::string(kApplicationWindowType));
    else if (focused.error != AXError::noValue)
        reportIssue("Read focused window", focused.error, std::nullopt, std::string(kApplicationWindowType));
    co_return std::nullopt;
}

Task<void> WindowApplicationObserver::handleNotification(AccessibilityElement element, std::string name) {
    using Kind = WindowObservationEventKind;
    if (name == note::windowCreated) {
        if (!co_await observeWindow(element)) co_return;
        const std::uint64_t hash = element.hash();
        const auto type = observedWindowTypes_.find(hash);
        // A stop during the geometry reads inside observeWindow can have removed the type even
        // though it returned true; the fallback covers that lookup, and emit then drops the event.
        emit(Kind::windowCreated,
             observed(hash, type == observedWindowTypes_.end() ? std::string(kUnknownType) : type->second));
    } else if (name == note::elementDestroyed) {
        const std::uint64_t hash = element.hash();
        // Erasing decides who announces the end: a second notification, or one that comes after
        // reconcile removed the window, finds nothing and emits nothing.
        if (observedWindows_.erase(hash) == 0) co_return;
        geometryObservedWindows_.erase(hash);
        emit(Kind::windowDestroyed, observed(hash, takeRecordedType(hash)));
    } else if (name == note::focusedWindowChanged) {
        const auto window = co_await focusedWindowInfo(element);
        // Emitted even when no window was found, so the handler must accept a focus event without
        // one.
        emit(Kind::windowFocused, window);
        reconcileAfterFocusChange();
    } else if (name == note::windowMiniaturized) {
        emit(Kind::windowMinimized, co_await windowInfo(element));
    } else if (name == note::windowDeminiaturized) {
        // Runs before windowInfo because it may record a newer type, which the restored event then
        // carries.
        co_await observeGeometry(element);
        emit(Kind::windowRestored, co_await windowInfo(element));
    } else if (name == note::moved) {
        emit(Kind::windowMoved, co_await windowInfo(element));
    } else if (name == note::resized) {
        emit(Kind::windowResized, co_await windowInfo(element));
    } else if (name == note::titleChanged) {
        if (!observedWindows_.contains(element.hash())) co_return;
        emit(Kind::windowTitleChanged, co_await windowInfo(element));
    }
}

// Waits 50 ms and then queues a reconciliation behind the work already there. Focus changes in
// quick succession start a delay apiece; they are not merged.
void WindowApplicationObserver::reconcileAfterFocusChange() {
    if (isStopped_) return;
    spawn(*environment_.mainExecutor, reconcileAfterDelay(weak_from_this(), environment_.timers));
}

Task<void> WindowApplicationObserver::reconcile() {
    if (isStopped_) co_return;
    // A start that succeeds here records the existing windows silently, so the loops below find
    // those already tracked and do not announce them as created.
    if (!observer_) co_await start();
    if (!observer_ || isStopped_) co_return;
    const AccessibilityElement application =
        AccessibilityElement::application(application_.processIdentifier);
    subscribeApplicationNotifications(application);

    const AttributeRead windows = co_await read(application, attr::windows);
    if (isStopped_) co_return;
    const auto* elements = windows.get<AccessibilityElementList>();
    // An unreadable list is not taken for an empty one; the tracked windows stay as they are until
    // a later pass.
    if (elements == nullptr) {
        if (windows.succeeded())
            reportIssue("Reconcile observed windows", std::nullopt, std::string(kUnexpectedValue),
                        std::string(kApplicationWindowType));
        else
            reportIssue("Reconcile observed windows", windows.error, std::nullopt,
                        std::string(kApplicationWindowType));
        co_return;
    }
    // With 3, 5 and 8 tracked and a list of 5 and 9, windows 3 and 8 are missing. If 8 still
    // answers its role and 3 is invalid, 3 is announced as destroyed, 8 is kept, 5 gets its
    // geometry check and 9 is observed and announced as created.
    std::vector<AccessibilityElement> current;
    std::unordered_set<std::uint64_t> currentHashes;
    for (const AccessibilityElement& element : *elements)
        if (currentHashes.insert(element.hash()).second) current.push_back(element);

    // Gone from the list and no longer valid; a window that merely left the list is kept.
    std::vector<std::pair<std::uint64_t, AccessibilityElement>> missing;
    for (const auto& [hash, element] : observedWindows_)
        if (!currentHashes.contains(hash)) missing.emplace_back(hash, element);
    // Sorting by hash gives the destroyed events an order that does not depend on the map.
    std::ranges::sort(missing, {}, &std::pair<std::uint64_t, AccessibilityElement>::first);
    std::vector<std::uint64_t> vanished;
    for (const auto& [hash, element] : missing)
        if (co_await isVanished(element)) vanished.push_back(hash);
    if (isStopped_) co_return;
    for (const std::uint64_t hash : vanished) {
        // The handler called by emit may stop this observer and so empty the maps; the loop runs
        // over a local list and skips what is no longer there.
        if (observedWindows_.erase(hash) == 0) continue;
        geometryObservedWindows_.erase(hash);
        emit(WindowObservationEventKind::windowDestroyedByReconciliation,
             observed(hash, takeRecordedType(hash)));
    }

    // Known windows come first, because observeWindow already does the geometry step for new ones
    // and would otherwise be followed by a second role read.
    for (const AccessibilityElement& element : current)
        if (observedWindows_.contains(element.hash())) co_await observeGeometry(element);
    for (const AccessibilityElement& element : current) {
        if (observedWindows_.contains(element.hash())) continue;
        if (!co_await observeWindow(element)) continue;
        const auto type = observedWindowTypes_.find(element.hash());
        emit(WindowObservationEventKind::windowCreatedByReconciliation,
             observed(element.hash(),
                      type == observedWindowTypes_.end() ? std::string(kUnknownType) : type->second));
    }
}

// A given message wins over the error's description, while the numeric code is passed on whenever
// an error is given. The issue is logged even without a handler, but after a stop nothing is
// reported.
void WindowApplicationObserver::reportIssue(std::string_view operation, std::optional<AXError> error,
                                            std::optional<std::string> message, std::string windowType) {
    if (isStopped_) return;
    std::string text = message ? std::move(*message)
                       : error ? std::string(accessibilityErrorDescription(code(*error)))
                               : std::string("unknown error");
    WindowObservationIssue issue{environment_.uuids->makeRandom(),
                                 application_.name,
                                 application_.bundleIdentifier,
                                 application_.processIdentifier,
                                 std::move(windowType),
                                 std::string(operation),
                                 error ? std::optional<std::int32_t>(code(*error)) : std::nullopt,
                                 std::move(text)};
    if (onIssue_) onIssue_(issue);
    logging::windowing().error("%{public}s", issue.description());
}

void WindowApplicationObserver::emit(WindowObservationEventKind kind,
                                     const std::optional<ObservedWindow>& window) {
    if (isStopped_ || !onEvent_) return;
    onEvent_(kind, window);
}

// Publishes a copy of the flags, so code that changes a subscription flag must call this
// afterwards for the change to show.
void WindowApplicationObserver::updateCapabilities() {
    capabilities_ = {subscriptions_.observesCreation, observesDestruction_};
}

}  // namespace quorvane
