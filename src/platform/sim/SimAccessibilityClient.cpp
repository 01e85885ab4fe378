/*
 * Answers accessibility calls from a simulated desktop instead of real applications. Each client
 * call except supportsWindowNumbers() builds a SimCallRecord and passes it to the shared state's
 * serve() with a body that computes the answer. Reads go through read() to the application or
 * window tables; writes pass settable() first, which itself starts with a read, so the write
 * helpers may rely on a live element and a writable attribute. Observers share the same state, and
 * their registrations live in a State::Observer that both the state's list and the returned object
 * hold.
 */
#include "platform/sim/SimAccessibilityClient.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/AccessibilityNames.h"
#include "platform/sim/SimDesktopState.h"

namespace quorvane {
namespace {

using State = SimDesktopState;
using Outbox = SimDesktopState::Outbox;

// Tells a missing text from an empty one: an unset optional reads as noValue, while an empty
// string is a successful read.
AttributeRead textOrNoValue(const std::optional<std::string>& text) {
    return text ? AttributeRead::of(*text) : AttributeRead::failed(AXError::noValue);
}

// An unknown pid fails before the attribute is looked at, so even the constant role needs an
// existing application.
AttributeRead readApplication(State& state, std::int32_t pid, std::string_view attribute) {
    namespace attr = ax::attribute;
    const State::Application* application = state.application(pid);
    if (application == nullptr) return AttributeRead::failed(AXError::invalidUIElement);
    const auto& properties = application->properties;
    if (attribute == attr::role) return AttributeRead::of(std::string(ax::role::application));
    if (attribute == attr::title) return textOrNoValue(properties.name);
    if (attribute == attr::windows) return AttributeRead::of(state.listedWindows(pid));
    if (attribute == attr::focusedWindow) {
        // Token 0 stands for no focused window. That gives noValue, not attributeUnsupported, and
        // so settable() still lets the attribute be written.
        if (application->focusedWindow == 0) return AttributeRead::failed(AXError::noValue);
        return AttributeRead::of(AccessibilityElement::window(application->focusedWindow));
    }
    if (attribute == attr::frontmost) return AttributeRead::of(state.frontmost == pid);
    if (attribute == attr::enhancedUserInterface) {
        // An unset optional means the application does not have the attribute at all; a stored
        // false is a value and reads successfully.
        if (!properties.enhancedUserInterface) return AttributeRead::failed(AXError::attributeUnsupported);
        return AttributeRead::of(*properties.enhancedUserInterface);
    }
    return AttributeRead::failed(AXError::attributeUnsupported);
}

// Takes a window the caller has already found alive. Unset texts read as noValue, and names not
// listed here as attributeUnsupported.
AttributeRead readWindow(State& state, const State::Window& window, std::string_view attribute) {
    namespace attr = ax::attribute;
    const auto& properties = window.properties;
    if (attribute == attr::role) return textOrNoValue(properties.role);
    if (attribute == attr::subrole) return textOrNoValue(properties.subrole);
    if (attribute == attr::title) return textOrNoValue(properties.title);
    if (attribute == attr::identifier) return textOrNoValue(properties.identifier);
    if (attribute == attr::document) return textOrNoValue(properties.document);
    if (attribute == attr::minimized) return AttributeRead::of(properties.minimized);
    if (attribute == attr::focused || attribute == attr::main) {
        const State::Application* owner = state.application(window.pid);
        // Main and focused give the same answer: whether the owner's focusedWindow is this window.
        // The owner need not be frontmost, so windows of several applications can read true at
        // once.
        return AttributeRead::of(owner != nullptr && owner->focusedWindow == window.token);
    }
    if (attribute == attr::position) return AttributeRead::of(properties.frame.origin);
    if (attribute == attr::size) return AttributeRead::of(properties.frame.size);
    if (attribute == attr::fullScreen) {
        if (!properties.fullScreenSupported) return AttributeRead::failed(AXError::attributeUnsupported);
        return AttributeRead::of(properties.fullScreen);
    }
    // There is no separate flag: a window counts as maximised while it holds a frame to go back
    // to.
    if (attribute == attr::maximized) return AttributeRead::of(properties.frameBeforeMaximizing.has_value());
    return AttributeRead::failed(AXError::attributeUnsupported);
}

// Calls no serve() itself, so that copyAttributes() can read many attributes within one served
// call. A window that is gone gives invalidUIElement whatever the attribute; the system-wide
// element supports none.
AttributeRead read(State& state, const AccessibilityElement& element, std::string_view attribute) {
    switch (element.kind) {
        case AccessibilityElementKind::application:
            return readApplication(state, element.processIdentifier, attribute);
        case AccessibilityElementKind::window:
            if (const State::Window* window = state.liveWindow(element)) {
                return readWindow(state, *window, attribute);
            }
            return AttributeRead::failed(AXError::invalidUIElement);
        case AccessibilityElementKind::systemWide:
            break;
    }
    return AttributeRead::failed(AXError::attributeUnsupported);
}

// Whether an attribute can be written, judged by reading it first. The two errors that mean a dead
// element or an unknown attribute are passed on. noValue is not, so an application without a
// focused window still reports focusedWindow as settable.
SettableCheck settable(State& state, const AccessibilityElement& element, std::string_view attribute) {
    namespace attr = ax::attribute;
    const AttributeRead current = read(state, element, attribute);
    if (current.error == AXError::invalidUIElement || current.error == AXError::attributeUnsupported) {
        return {current.error, false};
    }
    if (element.isApplication()) {
        return {AXError::success, attribute == attr::frontmost || attribute == attr::focusedWindow ||
                                      attribute == attr::enhancedUserInterface};
    }
    // The dereference relies on the read above: a dead window has returned invalidUIElement by
    // now, and the system-wide element attributeUnsupported.
    const auto& properties = state.liveWindow(element)->properties;
    if (attribute == attr::position) return {AXError::success, properties.positionSettable};
    if (attribute == attr::size) return {AXError::success, properties.sizeSettable};
    // A window manager that cannot minimise (i3) minimises no window.
    if (attribute == attr::minimized)
        return {AXError::success, properties.minimizedSettable && state.windowManagerAbilities.minimises};
    if (attribute == attr::fullScreen) return {AXError::success, properties.fullScreenSettable};
    // Settable just while the window is maximised, because writeWindow() accepts leaving that
    // state but not entering it.
    if (attribute == attr::maximized) return {AXError::success, properties.frameBeforeMaximizing.has_value()};
    // What remains is readable, such as title or role, and answers success with settable false,
    // except for main and focused.
    return {AXError::success, attribute == attr::main || attribute == attr::focused};
}

// Keeps NaN and infinities out of the stored frames; both coordinates must pass.
bool isFinite(Point point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}
bool isFinite(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height);
}

AXError writeApplication(State& state, Outbox& outbox, std::int32_t pid, std::string_view attribute,
                         const AccessibilityValue& value) {
    namespace attr = ax::attribute;
    // Found without a null check because write() has run settable(), which fails for an unknown
    // pid.
    State::Application& application = *state.application(pid);
    if (attribute == attr::focusedWindow) {
        const auto* element = std::get_if<AccessibilityElement>(&value);
        State::Window* window = element != nullptr ? state.liveWindow(*element) : nullptr;
        // The window must be alive, belong to this application and not be minimised. Passing a
        // window of pid 20 to application 10 gives illegalArgument and leaves the focus alone.
        if (window == nullptr || window->pid != pid || window->properties.minimized) {
            return AXError::illegalArgument;
        }
        state.takeFocus(outbox, *window, true);
        return AXError::success;
    }
    const auto* flag = std::get_if<bool>(&value);
    if (flag == nullptr) return AXError::illegalArgument;
    if (attribute == attr::frontmost) {
        // Writing false succeeds without doing anything; an application gives up the front when
        // another is activated.
        if (*flag) state.activate(outbox, pid, true);
    } else {  // AXEnhancedUserInterface
        // The last settable application attribute. The optional already holds a value here, since
        // an unset one reads as unsupported and stops in settable().
        application.properties.enhancedUserInterface = *flag;
    }
    return AXError::success;
}

// Each branch checks the type of the value before it changes anything, so a mismatch gives
// illegalArgument and leaves the window as it was.
AXError writeWindow(State& state, Outbox& outbox, State::Window& window, std::string_view attribute,
                    const AccessibilityValue& value) {
    namespace attr = ax::attribute;
    if (attribute == attr::position) {
        const auto* position = std::get_if<Point>(&value);
        if (position == nullptr || !isFinite(*position)) return AXError::illegalArgument;
        state.writePosition(outbox, window, *position);
        return AXError::success;
    }
    if (attribute == attr::size) {
        const auto* size = std::get_if<Size>(&value);
        if (size == nullptr || !isFinite(*size)) return AXError::illegalArgument;
        state.writeSize(outbox, window, *size);
        return AXError::success;
    }
    const auto* flag = std::get_if<bool>(&value);
    if (flag == nullptr) return AXError::illegalArgument;
    if (attribute == attr::minimized) {
        state.writeMinimized(outbox, window, *flag);
    } else if (attribute == attr::fullScreen) {
        // Sets the flag alone: the frame stays, and nothing goes through the outbox.
        window.properties.fullScreen = *flag;
    } else if (attribute == attr::maximized) {
        // Asking for true is refused, as the simulated window can be taken out of the maximised
        // state here but not put into it.
        if (*flag) return AXError::illegalArgument;
        state.leaveMaximized(outbox, window);
    } else if (*flag) {  // AXMain, AXFocused
        // A minimised window cannot take focus and gives failure, whereas naming it through the
        // application's focusedWindow gives illegalArgument. Writing false skips this branch and
        // succeeds without effect.
        if (window.properties.minimized) return AXError::failure;
        state.takeFocus(outbox, window, true);
    }
    return AXError::success;
}

// The settable check must come first, as both write helpers dereference what it has found. It also
// picks the error: a live window's title is readable but fixed and gives failure, while an unknown
// attribute gives attributeUnsupported.
AXError write(State& state, Outbox& outbox, const AccessibilityElement& element, std::string_view attribute,
              const AccessibilityValue& value) {
    const SettableCheck check = settable(state, element, attribute);
    if (check.error != AXError::success) return check.error;
    if (!check.settable) return AXError::failure;
    if (element.isApplication()) {
        return writeApplication(state, outbox, element.processIdentifier, attribute, value);
    }
    return writeWindow(state, outbox, *state.liveWindow(element), attribute, value);
}

// The caller's handle on one State::Observer. Adding and removing share change(), which makes the
// checks and then applies the one step that differs. Destroying the handle stops the observer.
class SimAccessibilityObserver final : public AccessibilityObserver {
public:
    SimAccessibilityObserver(std::shared_ptr<State> state, std::shared_ptr<State::Observer> observer)
        : state_(std::move(state)), observer_(std::move(observer)) {}

    ~SimAccessibilityObserver() override { stop(); }

    AXError addNotification(const AccessibilityElement& element, std::string_view notification) override {
        return change(
            SimCallKind::addNotification, element, notification, [&](auto& registrations, auto key) {
                // The insert reports whether the pair was new, so adding the same element and
                // notification twice gives notificationAlreadyRegistered the second time.
                return registrations.insert(std::move(key)).second ? AXError::success
                                                                   : AXError::notificationAlreadyRegistered;
            });
    }

    AXError removeNotification(const AccessibilityElement& element, std::string_view notification) override {
        return change(
            SimCallKind::removeNotification, element, notification, [&](auto& registrations, auto key) {
                return registrations.erase(key) != 0 ? AXError::success : AXError::notificationNotRegistered;
            });
    }

    void stop() override {
        // The exchange lets just the first call do the removal, so an explicit stop() followed by
        // the destructor is harmless.
        if (observer_->stopped.exchange(true)) return;
        const std::lock_guard lock(state_->mutex);
        // Matches by pointer identity, so other observers of the same pid stay in the list.
        std::erase(state_->observers, observer_);
        observer_->registrations.clear();
    }

private:
    // The order of the checks decides the error: a stopped observer first, then an unsupported
    // notification, then the element, and last the registration itself. Removing from a window
    // that is gone therefore gives invalidUIElement, even if the pair is still registered.
    template <class Apply>
    AXError change(SimCallKind kind, const AccessibilityElement& element, std::string_view notification,
                   Apply apply) {
        SimCallRecord call{.kind = kind, .element = element, .names = {std::string(notification)}};
        return state_->serve<AXError>(std::move(call), [&](Outbox&) {
            if (observer_->stopped) return AXError::invalidUIElementObserver;
            if (!ax::notification::isSupported(notification)) {
                return AXError::notificationUnsupported;
            }
            if (const AXError error = checkElement(element); error != AXError::success) return error;
            // The key owns its string, because the caller's view may not last as long as the
            // registration.
            return apply(observer_->registrations, std::pair{element.hash(), std::string(notification)});
        });
    }

    // An observer covers one process. For an observer of pid 10, application 11 or a live window
    // of pid 11 gives illegalArgument; a window that is gone gives invalidUIElement, as its owner
    // is not compared.
    AXError checkElement(const AccessibilityElement& element) {
        switch (element.kind) {
            case AccessibilityElementKind::application:
                if (element.processIdentifier != observer_->pid) return AXError::illegalArgument;
                return state_->application(element.processIdentifier) ? AXError::success
                                                                      : AXError::invalidUIElement;
            case AccessibilityElementKind::window: {
                const State::Window* window = state_->liveWindow(element);
                if (window == nullptr) return AXError::invalidUIElement;
                return window->pid == observer_->pid ? AXError::success : AXError::illegalArgument;
            }
            case AccessibilityElementKind::systemWide:
                break;
        }
        return AXError::illegalArgument;
    }

    // Shared ownership keeps the state's mutex and list alive for stop(), even when the client is
    // destroyed before the observer.
    std::shared_ptr<State> state_;
    std::shared_ptr<State::Observer> observer_;
};

// Builds the record for calls with at most one name; without a name the list stays empty, which
// copyAttributes() then fills itself.
SimCallRecord callOn(SimCallKind kind, const AccessibilityElement& element, std::string_view name = {}) {
    SimCallRecord call{.kind = kind, .element = element};
    if (!name.empty()) call.names.emplace_back(name);
    return call;
}

}  // namespace

SimAccessibilityClient::SimAccessibilityClient(std::shared_ptr<SimDesktopState> state)
    : state_(std::move(state)) {}

AttributeRead SimAccessibilityClient::copyAttribute(const AccessibilityElement& element,
                                                    std::string_view attribute) {
    return state_->serve<AttributeRead>(callOn(SimCallKind::copyAttribute, element, attribute),
                                        [&](Outbox&) { return read(*state_, element, attribute); });
}

MultipleAttributeRead SimAccessibilityClient::copyAttributes(
    const AccessibilityElement& element, const std::vector<std::string_view>& attributes) {
    SimCallRecord call = callOn(SimCallKind::copyAttributes, element);
    for (const auto attribute : attributes) call.names.emplace_back(attribute);
    return state_->serve<MultipleAttributeRead>(std::move(call), [&](Outbox&) {
        MultipleAttributeRead result;
        // Checked before the element, so an empty list gives illegalArgument even for a window
        // that is gone.
        if (attributes.empty()) {
            result.error = AXError::illegalArgument;
            return result;
        }
        // The system-wide element counts as live, so the call goes through and its entries fail
        // one by one with attributeUnsupported unless scripted.
        const bool live = element.isWindow() ? state_->liveWindow(element) != nullptr
                                             : !element.isApplication() ||
                                                   state_->application(element.processIdentifier) != nullptr;
        if (!live) {
            result.error = AXError::invalidUIElement;
            return result;
        }
        const auto owner = state_->ownerPid(element);
        for (const auto attribute : attributes) {
            // A scripted answer replaces the read for that one entry. Values keep the order of the
            // request, one per attribute, and a failed read stays in its place without failing the
            // whole call.
            const auto answer = state_->scriptedEntryAnswer(element, std::string(attribute), owner);
            result.values.push_back(answer ? *answer : read(*state_, element, attribute));
        }
        return result;
    });
}

SettableCheck SimAccessibilityClient::isAttributeSettable(const AccessibilityElement& element,
                                                          std::string_view attribute) {
    return state_->serve<SettableCheck>(callOn(SimCallKind::isAttributeSettable, element, attribute),
                                        [&](Outbox&) { return settable(*state_, element, attribute); });
}

AXError SimAccessibilityClient::setAttribute(const AccessibilityElement& element, std::string_view attribute,
                                             const AccessibilityValue& value) {
    SimCallRecord call = callOn(SimCallKind::setAttribute, element, attribute);
    // The record gets its own copy of the value, as the body below still writes from the caller's.
    call.value = value;
    return state_->serve<AXError>(
        std::move(call), [&](Outbox& outbox) { return write(*state_, outbox, element, attribute, value); });
}

// Raise on a window is the one supported action. A dead element is reported before an unsupported
// action, so a window that is gone gives invalidUIElement whatever was asked.
AXError SimAccessibilityClient::performAction(const AccessibilityElement& element, std::string_view action) {
    return state_->serve<AXError>(callOn(SimCallKind::performAction, element, action), [&](Outbox& outbox) {
        if (!element.isWindow()) {
            if (element.isApplication() && state_->application(element.processIdentifier) == nullptr) {
                return AXError::invalidUIElement;
            }
            return AXError::actionUnsupported;
        }
        State::Window* window = state_->liveWindow(element);
        if (window == nullptr) return AXError::invalidUIElement;
        if (action != ax::action::raise) return AXError::actionUnsupported;
        state_->raise(*window);
        // A minimised window is still raised and the call succeeds, but the focus stays where it
        // was.
        if (!window->properties.minimized) state_->takeFocus(outbox, *window, true);
        return AXError::success;
    });
}

ProcessIdentifierRead SimAccessibilityClient::pid(const AccessibilityElement& element) {
    return state_->serve<ProcessIdentifierRead>(callOn(SimCallKind::pid, element), [&](Outbox&) {
        switch (element.kind) {
            case AccessibilityElementKind::application:
                // The pid comes from the element itself, so this succeeds even when no such
                // application exists; a window has to be alive to name its owner.
                return ProcessIdentifierRead{AXError::success, element.processIdentifier};
            case AccessibilityElementKind::window:
                if (const State::Window* window = state_->liveWindow(element)) {
                    return ProcessIdentifierRead{AXError::success, window->pid};
                }
                return ProcessIdentifierRead{AXError::invalidUIElement, 0};
            case AccessibilityElementKind::systemWide:
                break;
        }
        return ProcessIdentifierRead{AXError::illegalArgument, 0};
    });
}

bool SimAccessibilityClient::supportsWindowNumbers() const {
    // Reads the flag under the state's own mutex, since this query does not go through serve().
    const std::lock_guard lock(state_->mutex);
    return state_->windowNumbersSupported;
}

WindowNumberRead SimAccessibilityClient::windowNumber(const AccessibilityElement& element) {
    return state_->serve<WindowNumberRead>(callOn(SimCallKind::windowNumber, element), [&](Outbox&) {
        // Without support the answer is notImplemented for every element, before its kind or life
        // is checked.
        if (!state_->windowNumbersSupported) return WindowNumberRead{AXError::notImplemented, 0};
        if (!element.isWindow()) return WindowNumberRead{AXError::illegalArgument, 0};
        if (const State::Window* window = state_->liveWindow(element)) {
            return WindowNumberRead{AXError::success, window->number};
        }
        return WindowNumberRead{AXError::invalidUIElement, 0};
    });
}

AXError SimAccessibilityClient::setMessagingTimeout(const AccessibilityElement& element, double seconds) {
    SimCallRecord call = callOn(SimCallKind::setMessagingTimeout, element);
    call.value = seconds;
    return state_->serve<AXError>(std::move(call), [&](Outbox&) {
        // NaN compares false with 0, so the sign test alone would let it through.
        if (!std::isfinite(seconds) || seconds < 0) return AXError::illegalArgument;
        if (element.isWindow() && state_->liveWindow(element) == nullptr) return AXError::invalidUIElement;
        // Zero removes the element's own timeout instead of storing 0; 2.5 would be stored under
        // its hash and replace an earlier value.
        if (seconds == 0) {
            state_->messagingTimeouts.erase(element.hash());
        } else {
            state_->messagingTimeouts[element.hash()] = seconds;
        }
        return AXError::success;
    });
}

// Registers an observer for an existing application. It starts without registrations, which the
// caller adds through the returned object.
ObserverCreation SimAccessibilityClient::createObserver(std::int32_t pid,
                                                        AccessibilityNotificationHandler handler) {
    return state_->serve<ObserverCreation>(
        callOn(SimCallKind::createObserver, AccessibilityElement::application(pid)), [&](Outbox&) {
            if (!handler) return ObserverCreation{AXError::illegalArgument, nullptr};
            if (state_->application(pid) == nullptr) {
                return ObserverCreation{AXError::invalidUIElement, nullptr};
            }
            auto observer = std::make_shared<State::Observer>();
            observer->pid = pid;
            observer->handler = std::move(handler);
            // The list must get its copy before the pointer is moved into the returned object
            // below. Both then share one observer, which is how stop() finds the entry to erase.
            state_->observers.push_back(observer);
            return ObserverCreation{AXError::success,
                                    std::make_unique<SimAccessibilityObserver>(state_, std::move(observer))};
        });
}

}  // namespace quorvane
