/*
 * Applies changes to the simulated windows and applications, keeps focus, stacking and the
 * frontmost application consistent with them, and turns each visible change into jobs for
 * observers and subscribers. A change edits the shared state first and appends its notifications
 * to an outbox, whose jobs `post` later hands to the main executor, so no handler runs in the
 * middle of a change. Incoming calls pass through `arrive`, which logs them and runs the scripted
 * hooks, hangs and delays, and `complete` later fills in their result. Apart from `arrive`,
 * functions here touch the shared state without locking the mutex themselves, so their callers
 * must provide that protection.
 */
#include "platform/sim/SimDesktopState.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorvane {
namespace {

// Clamps first, then rounds down to a whole number of steps counted from the minimum, not from
// zero. With minimum 100, maximum 135 and step 10, a value of 200 clamps to 135 and becomes 130,
// while 95 becomes 100. The minimum is applied last in the clamp, so it wins if it exceeds the
// maximum.
double constrainedDimension(double value, double minimum, double maximum, double step) {
    double result = std::max(minimum, std::min(value, maximum));
    // Rounding down keeps the result within the maximum, and since it is at least the minimum
    // here, the step count cannot be negative. A step of zero leaves the clamped value as it is
    // and avoids a division by zero.
    if (step > 0) result = minimum + std::floor((result - minimum) / step) * step;
    return result;
}

Size constrainedSize(const SimWindow& properties, Size size) {
    return {constrainedDimension(size.width, properties.minimumSize.width, properties.maximumSize.width,
                                 properties.sizeStep.width),
            constrainedDimension(size.height, properties.minimumSize.height, properties.maximumSize.height,
                                 properties.sizeStep.height)};
}

}  // namespace

SimDesktopState::SimDesktopState(MainExecutor& executor, VirtualClock& clock)
    : executor(executor), clock(clock) {}

// Moves each job out, so the outbox still has its entries afterwards but must not be posted again.
// Posting in outbox order keeps notifications in the order of the changes that caused them.
void SimDesktopState::post(Outbox& outbox) {
    for (auto& job : outbox) executor.post(std::move(job));
}

// Records a call and decides under the lock which scripts apply to it, then runs them with the
// lock released. Enter without holding the mutex: a hang can block this thread for as long as it
// likes, and another thread may need the lock meanwhile. The returned sequence is the key
// `complete` uses to store the result.
std::pair<std::uint64_t, std::optional<std::int32_t>> SimDesktopState::arrive(SimCallRecord& call) {
    std::vector<std::function<void()>> actions;
    std::vector<SimHang> holds;
    std::vector<LatencyScript> delays;
    std::optional<std::int32_t> owner;
    {
        const std::lock_guard lock(mutex);
        call.sequence = nextSequence++;
        call.at = clock.uptime();
        // Resolved before any hook runs, so the owner returned describes the element as it was
        // when the call arrived, even if a hook then changes the desktop.
        owner = ownerPid(call.element);
        // The log keeps a copy that has no outcome yet; it stays that way until `complete` finds
        // it by sequence.
        callLog.push_back(call);
        // The order of the conditions matters: `seen` grows only on a matching call and stops at
        // `occurrence`, so a hook fires once. With an occurrence of 2, the first match raises
        // `seen` to 1, the second raises it to 2 and fires, and a third no longer passes the first
        // test.
        for (auto& hook : hooks) {
            if (hook.seen < hook.occurrence && hook.matcher.matches(call, owner) &&
                ++hook.seen == hook.occurrence) {
                actions.push_back(hook.action);
            }
        }
        for (const auto& script : hangs) {
            if (script.matcher.matches(call, owner)) holds.push_back(script.hang);
        }
        for (const auto& script : latencies) {
            if (script.matcher.matches(call, owner)) delays.push_back(script);
        }
    }
    // Runs on copies taken under the lock, so an action may call back into the desktop or alter
    // the scripts without disturbing this loop. Hooks come before holds and delays, so their
    // changes are in place while the call is still waiting.
    for (const auto& action : actions) action();
    for (const auto& hang : holds) hang.hold();
    for (const auto& delay : delays) delay.sleeper->sleep(delay.latency);
    return {call.sequence, owner};
}

// Searches from the newest entry, as the call being completed is usually near the end. If the log
// was cleared while the call was in progress, nothing matches and the result is dropped.
void SimDesktopState::complete(std::uint64_t sequence, AXError result) {
    for (auto it = callLog.rbegin(); it != callLog.rend(); ++it) {
        if (it->sequence == sequence) {
            it->result = result;
            return;
        }
    }
}

// Uses up one scripted failure per read. With a count of 2, the first read lowers it to 1 and the
// second to 0, which removes the failure after it has been returned once more. Without a count the
// failure stays in force.
std::optional<DesktopReadError> SimDesktopState::takeDesktopReadFailure() {
    if (!desktopReadFailure) return std::nullopt;
    const DesktopReadError failure = *desktopReadFailure;
    if (desktopReadFailuresLeft && --*desktopReadFailuresLeft <= 0) desktopReadFailure.reset();
    return failure;
}

SimDesktopState::Window* SimDesktopState::liveWindow(const AccessibilityElement& element) {
    return element.isWindow() ? liveWindow(element.windowToken) : nullptr;
}

// A destroyed window keeps its entry in `windows` with `alive` cleared, so finding the token is
// not enough. Code that is about to change a window should look it up here rather than in the map.
SimDesktopState::Window* SimDesktopState::liveWindow(std::uint64_t token) {
    const auto found = windows.find(token);
    return found != windows.end() && found->second.alive ? &found->second : nullptr;
}

SimDesktopState::Application* SimDesktopState::application(std::int32_t pid) {
    const auto found = applications.find(pid);
    return found != applications.end() ? &found->second : nullptr;
}

// Looks in `windows` without checking `alive`, so a call on a destroyed window still resolves to
// its process and scripts that select by process can match it. An application element yields its
// pid whether or not that process runs.
std::optional<std::int32_t> SimDesktopState::ownerPid(const AccessibilityElement& element) const {
    switch (element.kind) {
        case AccessibilityElementKind::application:
            return element.processIdentifier;
        case AccessibilityElementKind::window: {
            const auto found = windows.find(element.windowToken);
            if (found != windows.end()) return found->second.pid;
            return std::nullopt;
        }
        case AccessibilityElementKind::systemWide:
            return std::nullopt;
    }
    return std::nullopt;
}

bool SimDesktopState::isOnCurrentSpace(const Window& window) const {
    return window.properties.space == SimWindow::allSpaces || window.properties.space == currentSpace;
}

// Follows `stacking`, so the result runs from front to back. Minimised windows are included; only
// windows on another space are left out. The `at` lookup relies on each stacked token having an
// entry in `windows`.
std::vector<AccessibilityElement> SimDesktopState::listedWindows(std::int32_t pid) const {
    std::vector<AccessibilityElement> listed;
    for (const auto token : stacking) {
        const Window& window = windows.at(token);
        if (window.pid == pid && isOnCurrentSpace(window)) listed.push_back(window.element());
    }
    return listed;
}

// An application without an identifier gets one made from its pid, such as "unknown.42" for pid
// 42, and is flagged as having no persistent identifier so that callers can tell the two apart.
RunningApplication SimDesktopState::describe(const Application& application) const {
    const auto& properties = application.properties;
    return {
        .processIdentifier = properties.pid,
        .applicationIdentifier = properties.identifier.value_or("unknown." + std::to_string(properties.pid)),
        .hasPersistentApplicationIdentifier = properties.identifier.has_value(),
        .localizedName = properties.name,
        .isHidden = properties.hidden,
        .isRegular = properties.regular,
        .launchDate = properties.launchDate,
    };
}

// The first matching script wins and uses up one of its remaining answers; one without a count is
// never removed. Scripts skipped in the loop keep their count.
std::optional<AttributeRead> SimDesktopState::scriptedAnswer(const SimCallRecord& call,
                                                             std::optional<std::int32_t> ownerPid) {
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        if (!it->matcher.matches(call, ownerPid)) continue;
        // A script about one attribute answers only that entry of a multiple read (scriptedEntryAnswer).
        if (call.kind == SimCallKind::copyAttributes && it->matcher.name &&
            it->matcher.kind != SimCallKind::copyAttributes) {
            continue;
        }
        // Copied before the erase, which destroys the script that holds the answer.
        AttributeRead answer = it->answer;
        if (it->remaining && --*it->remaining == 0) answers.erase(it);
        return answer;
    }
    return std::nullopt;
}

// Presents one entry of a multiple read as if it were a separate single-attribute read, so the
// same scripts serve both. Each matching entry uses up one answer: a read of three matching
// attributes takes three from a counted script.
std::optional<AttributeRead> SimDesktopState::scriptedEntryAnswer(const AccessibilityElement& element,
                                                                  const std::string& attribute,
                                                                  std::optional<std::int32_t> ownerPid) {
    const SimCallRecord entry{.kind = SimCallKind::copyAttribute, .element = element, .names = {attribute}};
    return scriptedAnswer(entry, ownerPid);
}

// Queues at most one job per observer, even when it registered for both the element and its
// application. The handler is given the element that changed, also when the registration was on
// the application. Recipients are settled now, so registrations removed afterwards do not cancel a
// queued job.
void SimDesktopState::notify(Outbox& outbox, std::int32_t pid, const AccessibilityElement& element,
                             std::string_view name) {
    const std::uint64_t applicationHash = AccessibilityElement::application(pid).hash();
    const std::string notification(name);
    for (const auto& observer : observers) {
        if (observer->pid != pid || observer->stopped) continue;
        if (!observer->registrations.contains({element.hash(), notification}) &&
            !observer->registrations.contains({applicationHash, notification})) {
            continue;
        }
        // `stopped` is tested again when the job runs, because the observer may be stopped between
        // the change and its delivery.
        outbox.push_back([observer, element, notification] {
            if (!observer->stopped) observer->handler(element, notification);
        });
    }
}

// Describes the application immediately, so the event stays valid when the caller erases the
// application next, as `terminate` does. The subscriber list is copied too: later subscribers miss
// this event, and those no longer active by delivery are skipped.
void SimDesktopState::announce(Outbox& outbox, ApplicationEventKind kind, const Application& application,
                               bool selfCaused) {
    if (applicationSubscribers.empty()) return;
    outbox.push_back([subscribers = applicationSubscribers,
                      event = ApplicationEvent{kind, describe(application), selfCaused}] {
        for (const auto& subscriber : subscribers) {
            if (subscriber->active) subscriber->handler(event);
        }
    });
}

// The handler receives no value, so a subscriber has to read the trust state itself, and sees the
// state at delivery rather than at the change.
void SimDesktopState::announceTrustChange(Outbox& outbox) {
    if (trustSubscribers.empty()) return;
    outbox.push_back([subscribers = trustSubscribers] {
        for (const auto& subscriber : subscribers) {
            if (subscriber->active) subscriber->handler();
        }
    });
}

// A pid of 0 asks for a free one. If `nextPid` is 7, pid 7 is running and 8 is the own process,
// the application gets 9 and `nextPid` becomes 10. A duplicate pid throws before anything has been
// changed.
std::int32_t SimDesktopState::addApplication(Outbox& outbox, SimApplication properties) {
    if (properties.pid == 0) {
        while (applications.contains(nextPid) || nextPid == processes.ownPid()) ++nextPid;
        properties.pid = nextPid++;
    } else if (applications.contains(properties.pid)) {
        throw std::invalid_argument("process " + std::to_string(properties.pid) + " already runs");
    }
    // Must be filled in before the start date is passed to `processes` below, which dereferences
    // it.
    if (!properties.launchDate) properties.launchDate = clock.wallNow();
    const std::int32_t pid = properties.pid;
    Application& added = applications[pid];
    added.properties = std::move(properties);
    launchOrder.push_back(pid);
    processes.setProcessStartDate(pid, added.properties.launchDate->secondsSinceReferenceDate);
    announce(outbox, ApplicationEventKind::launched, added);
    return pid;
}

// The window takes its frame as given, without the size limits that `setSize` applies. It goes to
// the front of the stacking even when minimised, but then takes no focus. Adding a window does not
// make its application frontmost.
AccessibilityElement SimDesktopState::addWindow(Outbox& outbox, std::int32_t pid, SimWindow properties) {
    Application* owner = application(pid);
    if (owner == nullptr) throw std::invalid_argument("process " + std::to_string(pid) + " does not run");
    const std::uint64_t token = nextToken++;
    const std::uint32_t number = properties.windowNumber ? *properties.windowNumber : nextWindowNumber++;
    // Read before `properties` is moved into the map, after which it can no longer be relied on.
    const bool minimized = properties.minimized;
    windows.emplace(token, Window{token, pid, number, std::move(properties)});
    stacking.insert(stacking.begin(), token);
    const auto element = AccessibilityElement::window(token);
    // Queued ahead of the focus change, so observers hear of the window before they hear that it
    // is focused.
    notify(outbox, pid, element, ax::notification::windowCreated);
    if (!minimized) focus(outbox, *owner, token);
    return element;
}

// Marks the window dead and takes it out of the stacking, but leaves its entry in `windows`, so
// the reference stays usable and `ownerPid` can still answer for it.
void SimDesktopState::destroyWindow(Outbox& outbox, Window& window) {
    window.alive = false;
    std::erase(stacking, window.token);
    // Has to come before the registrations are removed below, because `notify` uses them to find
    // the recipients.
    notify(outbox, window.pid, window.element(), ax::notification::elementDestroyed);
    for (const auto& observer : observers) {
        auto& registrations = observer->registrations;
        // Registrations are ordered by element hash, then name. The empty string sorts before any
        // other name, so this finds the window's first entry and the loop erases the rest. It
        // relies on a window's hash being its token.
        auto it = registrations.lower_bound({window.token, std::string()});
        while (it != registrations.end() && it->first == window.token) it = registrations.erase(it);
    }
    messagingTimeouts.erase(window.token);
    if (Application* owner = application(window.pid);
        owner != nullptr && owner->focusedWindow == window.token) {
        // The window has already left the stacking, so it cannot be chosen again.
        refocus(outbox, *owner);
    }
}

// The order matters: windows go first, while their owner can still be looked up, then the event is
// queued from `dying`, and only then is the application erased, which makes `dying` invalid. An
// unknown pid is ignored.
void SimDesktopState::terminate(Outbox& outbox, std::int32_t pid) {
    Application* dying = application(pid);
    if (dying == nullptr) return;
    dying->focusedWindow = 0;  // a quitting application announces no focus changes
    // Iterates over a copy because `destroyWindow` erases from `stacking`.
    for (const auto token : std::vector<std::uint64_t>(stacking)) {
        if (Window* window = liveWindow(token); window != nullptr && window->pid == pid) {
            destroyWindow(outbox, *window);
        }
    }
    announce(outbox, ApplicationEventKind::terminated, *dying);
    applications.erase(pid);
    std::erase(launchOrder, pid);
    messagingTimeouts.erase(AccessibilityElement::application(pid).hash());
    processes.removeProcess(pid);
    if (frontmost == pid) {
        frontmost.reset();
        chooseFrontmost(outbox, pid);
    }
}

// Brings the application's windows forward as a group but leaves its focused window unchanged.
// Returns false only when the process does not run; activating the frontmost application still
// succeeds, without a second event.
bool SimDesktopState::activate(Outbox& outbox, std::int32_t pid, bool ownRequest) {
    Application* target = application(pid);
    if (target == nullptr) return false;
    if (target->properties.hidden) setHidden(outbox, *target, false);
    // A stable partition keeps the order within both groups: for applications A and B, activating
    // B turns A1, B1, A2, B2 into B1, B2, A1, A2.
    std::stable_partition(stacking.begin(), stacking.end(),
                          [&](std::uint64_t token) { return windows.at(token).pid == pid; });
    makeFrontmost(outbox, *target, ownRequest);
    return true;
}

// Marks the event as self-caused only under X11 focus; in the other mode `ownRequest` has no
// effect here.
void SimDesktopState::makeFrontmost(Outbox& outbox, Application& target, bool ownRequest) {
    if (frontmost == target.properties.pid) return;
    frontmost = target.properties.pid;
    announce(outbox, ApplicationEventKind::activated, target, ownRequest && focusMode == SimFocusMode::x11);
}

// Used when the active window is minimised under X11 focus. Takes the frontmost window that is
// visible on the current space and whose application is not hidden. If that belongs to the same
// application, it stays frontmost and no activation is announced.
void SimDesktopState::handOffActivation(Outbox& outbox, bool ownRequest) {
    for (const auto token : stacking) {
        Window& window = windows.at(token);
        if (window.properties.minimized || !isOnCurrentSpace(window)) continue;
        Application* candidate = application(window.pid);
        if (candidate == nullptr || candidate->properties.hidden) continue;
        // The window manager's pick after the system minimised the active window is announced as no
        // focus change of the application's own, as the X11 backend does.
        if (ownRequest) {
            candidate->focusedWindow = token;
        } else {
            focus(outbox, *candidate, token);
        }
        makeFrontmost(outbox, *candidate, ownRequest);
        return;
    }
    frontmost.reset();  // no window left to activate
}

// The flag is set before a successor is sought. Hiding leaves the focused window alone, and
// unhiding does not make the application frontmost.
void SimDesktopState::setHidden(Outbox& outbox, Application& target, bool hidden) {
    if (target.properties.hidden == hidden) return;
    target.properties.hidden = hidden;
    announce(outbox, hidden ? ApplicationEventKind::hidden : ApplicationEventKind::unhidden, target);
    if (hidden && frontmost == target.properties.pid) {
        frontmost.reset();
        chooseFrontmost(outbox, target.properties.pid);
    }
}

// Callers reset `frontmost` first, since it is left untouched when no window qualifies. Candidates
// come from the stacking, so an application without windows cannot be chosen. Unlike
// `handOffActivation`, this leaves the chosen application's focused window as it is.
void SimDesktopState::chooseFrontmost(Outbox& outbox, std::optional<std::int32_t> excluded) {
    for (const auto token : stacking) {
        const Window& window = windows.at(token);
        if (window.pid == excluded || window.properties.minimized || !isOnCurrentSpace(window)) continue;
        Application* candidate = application(window.pid);
        if (candidate == nullptr || candidate->properties.hidden) continue;
        frontmost = window.pid;
        announce(outbox, ApplicationEventKind::activated, *candidate);
        return;
    }
}

void SimDesktopState::setPosition(Outbox& outbox, Window& window, Point position) {
    if (window.properties.frame.origin == position) return;
    window.properties.frame.origin = position;
    notify(outbox, window.pid, window.element(), ax::notification::moved);
}

// Compares after constraining, so a request that ends at the current size is silent: with minimum
// 100 and step 10, asking a window 130 wide for 137 gives 130 and, if the height is also
// unchanged, no notification.
void SimDesktopState::setSize(Outbox& outbox, Window& window, Size size) {
    const Size constrained = constrainedSize(window.properties, size);
    if (window.properties.frame.size == constrained) return;
    window.properties.frame.size = constrained;
    notify(outbox, window.pid, window.element(), ax::notification::resized);
}

void SimDesktopState::setTitle(Outbox& outbox, Window& window, std::optional<std::string> title) {
    if (window.properties.title == title) return;
    window.properties.title = std::move(title);
    notify(outbox, window.pid, window.element(), ax::notification::titleChanged);
}

void SimDesktopState::setMinimized(Outbox& outbox, Window& window, bool minimized, bool ownRequest) {
    if (window.properties.minimized == minimized) return;
    // Set before focus is handed on, so that `refocus` and `handOffActivation` pass over this
    // window; it keeps its place in the stacking while minimised.
    window.properties.minimized = minimized;
    Application* owner = application(window.pid);
    if (minimized) {
        notify(outbox, window.pid, window.element(), ax::notification::windowMiniaturized);
        if (owner == nullptr || owner->focusedWindow != window.token) return;
        if (focusMode != SimFocusMode::x11) {
            refocus(outbox, *owner);
            return;
        }
        // Under X11 only a window that becomes the active one reports its focus, not the application of
        // the window minimised. The active window went: the window manager activates the frontmost window
        // left.
        owner->focusedWindow = 0;
        if (frontmost == window.pid) handOffActivation(outbox, ownRequest);
    } else {
        notify(outbox, window.pid, window.element(), ax::notification::windowDeminiaturized);
        raise(window);
        // Under X11 the system shows the window again without asking for the focus where the window manager
        // can; the window manager focuses a window that someone else (a task list) shows again.
        if (focusMode == SimFocusMode::x11 && ownRequest && windowManagerAbilities.restoresWithoutFocus)
            return;
        takeFocus(outbox, window, ownRequest);
    }
}

// Only for live windows: a destroyed one would be put back into `stacking`, where the loops over
// it expect live tokens.
void SimDesktopState::raise(Window& window) {
    std::erase(stacking, window.token);
    stacking.insert(stacking.begin(), window.token);
}

// Token 0 means no focused window, and the notification then carries the application element
// instead. Neither raises the window nor changes the frontmost application.
void SimDesktopState::focus(Outbox& outbox, Application& target, std::uint64_t token) {
    if (target.focusedWindow == token) return;
    target.focusedWindow = token;
    const auto element = token != 0 ? AccessibilityElement::window(token)
                                    : AccessibilityElement::application(target.properties.pid);
    notify(outbox, target.properties.pid, element, ax::notification::focusedWindowChanged);
}

// Under X11 focus this also raises the window and makes its application frontmost; in the other
// mode only the application's focused window changes.
void SimDesktopState::takeFocus(Outbox& outbox, Window& window, bool ownRequest) {
    Application* owner = application(window.pid);
    if (owner == nullptr) return;
    if (focusMode != SimFocusMode::x11) {
        focus(outbox, *owner, window.token);
        return;
    }
    raise(window);
    // The window becomes the desktop's active window, which the X11 backend announces as the focus change
    // of its application even when it was that application's focused window already.
    if (frontmost != window.pid && owner->focusedWindow == window.token)
        notify(outbox, window.pid, window.element(), ax::notification::focusedWindowChanged);
    // Silent when the window was already focused, which is the case announced above, so at most
    // one focus notification results. Both must precede `makeFrontmost`, which changes the
    // `frontmost` value tested above.
    focus(outbox, *owner, window.token);
    makeFrontmost(outbox, *owner, ownRequest);
}

// Picks the application's frontmost window that is neither minimised nor on another space, or none
// at all.
void SimDesktopState::refocus(Outbox& outbox, Application& target) {
    for (const auto token : stacking) {
        const Window& window = windows.at(token);
        if (window.pid == target.properties.pid && !window.properties.minimized && isOnCurrentSpace(window)) {
            focus(outbox, target, token);
            return;
        }
    }
    focus(outbox, target, 0);
}

// Keeps the token rather than a reference, so a window destroyed before the delay ends is skipped.
// The weak pointer lets the state go away with changes still pending; while one runs, `self` keeps
// it alive, which is what makes the `this` captured by the callers' lambdas valid. The state must
// be owned by a shared pointer, or the change is dropped.
void SimDesktopState::later(Duration delay, std::uint64_t token,
                            std::function<void(Outbox&, Window&)> change) {
    clock.scheduleAfter(delay, executor, [weak = weak_from_this(), token, change = std::move(change)] {
        const auto self = weak.lock();
        if (!self) return;
        self->mutate([&](Outbox& outbox) {
            if (Window* window = self->liveWindow(token)) change(outbox, *window);
        });
    });
}

// Stores the frame as given, bypassing size limits and steps. Both parts are in place before
// either notification is queued, and a move is announced ahead of a resize.
void SimDesktopState::setFrame(Outbox& outbox, Window& window, const Rect& frame) {
    const Rect before = window.properties.frame;
    window.properties.frame = frame;
    if (before.origin != frame.origin) notify(outbox, window.pid, window.element(), ax::notification::moved);
    if (before.size != frame.size) notify(outbox, window.pid, window.element(), ax::notification::resized);
}

// Taking the saved frame also clears it, which is what marks the window as no longer maximised, so
// a repeated call does nothing.
void SimDesktopState::leaveMaximized(Outbox& outbox, Window& window) {
    if (const auto before = std::exchange(window.properties.frameBeforeMaximizing, std::nullopt))
        setFrame(outbox, window, *before);
}

// Applies the window's scripted behaviour to a requested move. The checks and the rounding happen
// when the write arrives; a delayed move later goes straight to `setPosition`.
void SimDesktopState::writePosition(Outbox& outbox, Window& window, Point position) {
    const auto& behaviour = window.properties.behaviour;
    // A window manager keeps a maximised window at its work area: the move is ignored.
    if (behaviour.ignoresMoves || window.properties.frameBeforeMaximizing) return;
    if (window.properties.wholePixels) position = {std::round(position.x), std::round(position.y)};
    if (behaviour.moveDelay > Duration::zero()) {
        later(behaviour.moveDelay, window.token,
              [this, position](Outbox& out, Window& target) { setPosition(out, target, position); });
    } else {
        setPosition(outbox, window, position);
    }
}

// Rounding to whole pixels comes before the limits in `setSize`: 120.6 becomes 121, and with
// minimum 100 and step 10 ends at 120. A delayed resize uses the limits in force when it is
// finally applied.
void SimDesktopState::writeSize(Outbox& outbox, Window& window, Size size) {
    const auto& behaviour = window.properties.behaviour;
    if (behaviour.ignoresResizes || window.properties.frameBeforeMaximizing) return;
    if (window.properties.wholePixels) size = {std::round(size.width), std::round(size.height)};
    if (behaviour.resizeDelay > Duration::zero()) {
        later(behaviour.resizeDelay, window.token,
              [this, size](Outbox& out, Window& target) { setSize(out, target, size); });
    } else {
        setSize(outbox, window, size);
    }
}

// Passes `ownRequest` as true, which under X11 focus decides how focus and activation are
// announced. A delayed write is compared with the window's state when the delay ends, so it has no
// effect if the window is already in the requested state by then.
void SimDesktopState::writeMinimized(Outbox& outbox, Window& window, bool minimized) {
    const auto& behaviour = window.properties.behaviour;
    if (behaviour.minimizeDelay > Duration::zero()) {
        later(behaviour.minimizeDelay, window.token,
              [this, minimized](Outbox& out, Window& target) { setMinimized(out, target, minimized, true); });
    } else {
        setMinimized(outbox, window, minimized, true);
    }
}

}  // namespace quorvane
