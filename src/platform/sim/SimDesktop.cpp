/*
 * Gives a test control over one simulated desktop, whose whole world lives in a state object
 * shared with the accessibility, application, trust, window list and pointer interfaces. Changes
 * that may have to notify someone run inside the state's mutate and get an outbox, while plain
 * settings and queries take the state's mutex directly. Scripts for failing, answering, hooking,
 * holding or delaying calls are queued in the state until clearScripts() drops them. Queries
 * return copies, so a result doesn't follow later changes.
 */
#include "platform/sim/SimDesktop.h"

#include <stdexcept>
#include <string>

#include "platform/sim/SimDesktopState.h"

namespace quorvane {

using Outbox = SimDesktopState::Outbox;

// Windows are created at once, in the order of the chained calls, and their elements are collected
// in that same order.
SimApplicationBuilder& SimApplicationBuilder::addWindow(SimWindow properties) {
    windows_.push_back(desktop_->addWindow(pid_, std::move(properties)));
    return *this;
}

// Members are initialised in declaration order, so state_ has to be declared ahead of the parts
// that copy it. The hot keys and keyboard layout get only the executor and don't share the state.
SimDesktop::SimDesktop(MainExecutor& mainExecutor, VirtualClock& clock)
    : state_(std::make_shared<SimDesktopState>(mainExecutor, clock)),
      accessibility_(state_),
      applications_(state_),
      trust_(state_),
      windowList_(state_),
      pointer_(state_),
      hotKeys_(mainExecutor),
      keyboardLayout_(mainExecutor) {}

// Finds the window and applies the change within a single mutate call, so the reference handed to
// the change is fresh and must not be kept. An element without a live window throws before
// anything is changed.
template <class Change>
void SimDesktop::changeWindow(const AccessibilityElement& window, Change&& change) {
    state_->mutate([&](Outbox& outbox) {
        SimDesktopState::Window* live = state_->liveWindow(window);
        if (live == nullptr) throw std::invalid_argument("the window does not exist");
        change(outbox, *live);
    });
}

// The counterpart for processes: a pid that isn't running throws, so a mistake in a test shows up
// instead of being ignored.
template <class Change>
void SimDesktop::changeApplication(std::int32_t pid, Change&& change) {
    state_->mutate([&](Outbox& outbox) {
        SimDesktopState::Application* application = state_->application(pid);
        if (application == nullptr) {
            throw std::invalid_argument("process " + std::to_string(pid) + " does not run");
        }
        change(outbox, *application);
    });
}

SimApplicationBuilder SimDesktop::addApplication(SimApplication properties) {
    const std::int32_t pid =
        state_->mutate([&](Outbox& outbox) { return state_->addApplication(outbox, std::move(properties)); });
    return SimApplicationBuilder(*this, pid);
}

AccessibilityElement SimDesktop::addWindow(std::int32_t pid, SimWindow properties) {
    return state_->mutate(
        [&](Outbox& outbox) { return state_->addWindow(outbox, pid, std::move(properties)); });
}

void SimDesktop::install(SimInstallableApplication application) {
    if (!application.application.identifier) {
        throw std::invalid_argument("an installed application needs an identifier");
    }
    const std::lock_guard lock(state_->mutex);
    // Copied first because the application, identifier included, is moved into the map on the next
    // line. Installing the same identifier again replaces the earlier entry.
    const std::string identifier = *application.application.identifier;
    state_->installed.insert_or_assign(identifier, std::move(application));
}

void SimDesktop::terminateApplication(std::int32_t pid) {
    // The lookup serves only for its exception on an unknown pid; terminate works from the pid
    // itself.
    changeApplication(pid, [&](Outbox& outbox, auto&) { state_->terminate(outbox, pid); });
}

bool SimDesktop::activateApplication(std::int32_t pid) {
    // Bypasses changeApplication and its exception, leaving the state's activate to decide the
    // result for any pid.
    return state_->mutate([&](Outbox& outbox) { return state_->activate(outbox, pid); });
}

void SimDesktop::hideApplication(std::int32_t pid) {
    changeApplication(
        pid, [&](Outbox& outbox, auto& application) { state_->setHidden(outbox, application, true); });
}

void SimDesktop::unhideApplication(std::int32_t pid) {
    changeApplication(
        pid, [&](Outbox& outbox, auto& application) { state_->setHidden(outbox, application, false); });
}

void SimDesktop::setEnhancedUserInterface(std::int32_t pid, std::optional<bool> value) {
    changeApplication(
        pid, [&](Outbox&, auto& application) { application.properties.enhancedUserInterface = value; });
}

void SimDesktop::destroyWindow(const AccessibilityElement& window) {
    changeWindow(window, [&](Outbox& outbox, auto& live) { state_->destroyWindow(outbox, live); });
}

void SimDesktop::moveWindow(const AccessibilityElement& window, Point position) {
    changeWindow(window, [&](Outbox& outbox, auto& live) { state_->setPosition(outbox, live, position); });
}

void SimDesktop::resizeWindow(const AccessibilityElement& window, Size size) {
    changeWindow(window, [&](Outbox& outbox, auto& live) { state_->setSize(outbox, live, size); });
}

void SimDesktop::setMinimized(const AccessibilityElement& window, bool minimized) {
    changeWindow(window, [&](Outbox& outbox, auto& live) { state_->setMinimized(outbox, live, minimized); });
}

void SimDesktop::setFullScreen(const AccessibilityElement& window, bool fullScreen) {
    // Only the flag changes: the frame stays as it was and nothing is put in the outbox.
    changeWindow(window, [&](Outbox&, auto& live) { live.properties.fullScreen = fullScreen; });
}

void SimDesktop::setMaximized(const AccessibilityElement& window, std::optional<Rect> frame) {
    changeWindow(window, [&](Outbox& outbox, auto& live) {
        if (frame) {
            // Only the first maximizing saves the frame. If a window 400 wide is maximized to 1000
            // and then to 1200, the saved width is still 400, not 1000.
            if (!live.properties.frameBeforeMaximizing)
                live.properties.frameBeforeMaximizing = live.properties.frame;
            state_->setFrame(outbox, live, *frame);
        } else {
            state_->leaveMaximized(outbox, live);
        }
    });
}

void SimDesktop::focusWindow(const AccessibilityElement& window) {
    changeWindow(window, [&](Outbox& outbox, auto& live) {
        state_->raise(live);
        state_->takeFocus(outbox, live, false);
    });
}

void SimDesktop::setFocusMode(SimFocusMode mode) {
    const std::lock_guard lock(state_->mutex);
    state_->focusMode = mode;
}

void SimDesktop::setTitle(const AccessibilityElement& window, std::optional<std::string> title) {
    changeWindow(window,
                 [&](Outbox& outbox, auto& live) { state_->setTitle(outbox, live, std::move(title)); });
}

void SimDesktop::moveWindowToSpace(const AccessibilityElement& window, int space) {
    changeWindow(window, [&](Outbox&, auto& live) { live.properties.space = space; });
}

void SimDesktop::configureWindow(const AccessibilityElement& window,
                                 const std::function<void(SimWindow&)>& change) {
    // The callback edits the live properties in place, and nothing is put in the outbox for it.
    // Use the specific setters, such as moveWindow, when the change should go through the state's
    // own handling.
    changeWindow(window, [&](Outbox&, auto& live) { change(live.properties); });
}

void SimDesktop::switchToSpace(int space) {
    const std::lock_guard lock(state_->mutex);
    // Only the current space changes here; the windows keep their space numbers and the frontmost
    // process stays the same.
    state_->currentSpace = space;
}

void SimDesktop::setTrusted(bool trusted) {
    state_->mutate([&](Outbox& outbox) {
        // Setting the value it already has returns early, so subscribers aren't told of a change
        // that didn't happen.
        if (state_->trusted == trusted) return;
        state_->trusted = trusted;
        state_->announceTrustChange(outbox);
    });
}

void SimDesktop::setGrantsTrustOnPrompt(bool grants) {
    const std::lock_guard lock(state_->mutex);
    state_->grantsTrustOnPrompt = grants;
}

void SimDesktop::setWindowManagerName(std::optional<std::string> name) {
    const std::lock_guard lock(state_->mutex);
    state_->windowManagerName = std::move(name);
}

void SimDesktop::setWindowManagerAbilities(WindowManagerAbilities abilities) {
    const std::lock_guard lock(state_->mutex);
    state_->windowManagerAbilities = abilities;
}

void SimDesktop::setPointerLocation(Point location) {
    const std::lock_guard lock(state_->mutex);
    state_->pointer = location;
}

void SimDesktop::setWindowNumbersSupported(bool supported) {
    const std::lock_guard lock(state_->mutex);
    state_->windowNumbersSupported = supported;
}

std::optional<SimWindow> SimDesktop::window(const AccessibilityElement& window) const {
    const std::lock_guard lock(state_->mutex);
    if (const auto* live = state_->liveWindow(window)) return live->properties;
    return std::nullopt;
}

std::vector<AccessibilityElement> SimDesktop::windowsOf(std::int32_t pid) const {
    const std::lock_guard lock(state_->mutex);
    std::vector<AccessibilityElement> found;
    // The result follows the stacking list rather than creation order. Each token in that list
    // must have an entry in the window map, or at() throws.
    for (const auto token : state_->stacking) {
        if (state_->windows.at(token).pid == pid) found.push_back(AccessibilityElement::window(token));
    }
    return found;
}

std::optional<RunningApplication> SimDesktop::application(std::int32_t pid) const {
    const std::lock_guard lock(state_->mutex);
    if (const auto* running = state_->application(pid)) return state_->describe(*running);
    return std::nullopt;
}

std::optional<std::int32_t> SimDesktop::frontmostPid() const {
    const std::lock_guard lock(state_->mutex);
    return state_->frontmost;
}

int SimDesktop::currentSpace() const {
    const std::lock_guard lock(state_->mutex);
    return state_->currentSpace;
}

int SimDesktop::trustPromptCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->trustPromptCount;
}

std::optional<double> SimDesktop::messagingTimeout(const AccessibilityElement& element) const {
    const std::lock_guard lock(state_->mutex);
    // The element's own timeout wins over the system-wide one. With 0.5 set on the element and 2
    // system-wide the result is 0.5; without its own it is 2, and with neither there is none.
    for (const auto hash : {element.hash(), AccessibilityElement::systemWide().hash()}) {
        if (const auto found = state_->messagingTimeouts.find(hash);
            found != state_->messagingTimeouts.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

int SimDesktop::observerCount(std::int32_t pid) const {
    const std::lock_guard lock(state_->mutex);
    int count = 0;
    for (const auto& observer : state_->observers) count += observer->pid == pid ? 1 : 0;
    return count;
}

void SimDesktop::failCalls(SimCallMatcher matcher, AXError code, std::optional<int> times) {
    // A count of zero or less adds no script at all, while an absent count is stored as absent.
    if (times && *times <= 0) return;
    const std::lock_guard lock(state_->mutex);
    // A failure is kept as a failed read in the same list as the answers from answerReads, so both
    // kinds stay in the order they were added. The matcher's kind is left alone, so it can select
    // calls other than reads.
    state_->answers.push_back({std::move(matcher), AttributeRead::failed(code), times});
}

void SimDesktop::answerReads(SimCallMatcher matcher, AttributeRead answer, std::optional<int> times) {
    if (times && *times <= 0) return;
    // Overrides any kind the caller set, because the answer is the result of a single attribute
    // read and wouldn't fit another call.
    matcher.kind = SimCallKind::copyAttribute;
    const std::lock_guard lock(state_->mutex);
    state_->answers.push_back({std::move(matcher), std::move(answer), times});
}

void SimDesktop::onCall(SimCallMatcher matcher, std::function<void()> action, int occurrence) {
    const std::lock_guard lock(state_->mutex);
    state_->hooks.push_back({std::move(matcher), occurrence, 0, std::move(action)});
}

SimHang SimDesktop::hangCalls(SimCallMatcher matcher) {
    const std::lock_guard lock(state_->mutex);
    // The script's copy and the returned one share their state, so releasing the returned hang
    // frees the threads held through the script.
    SimHang hang;
    state_->hangs.push_back({std::move(matcher), hang});
    return hang;
}

void SimDesktop::slowCalls(SimCallMatcher matcher, Duration latency, ThreadSleeping& sleeper) {
    const std::lock_guard lock(state_->mutex);
    // Only the sleeper's address is stored, so the sleeper must outlive the script.
    state_->latencies.push_back({std::move(matcher), latency, &sleeper});
}

void SimDesktop::failDesktopReads(DesktopReadError error, std::optional<int> times) {
    const std::lock_guard lock(state_->mutex);
    // Returns before touching the stored failure, so a count of zero doesn't cancel an earlier
    // one. There is a single slot: a later valid call replaces both error and count.
    if (times && *times <= 0) return;
    state_->desktopReadFailure = error;
    state_->desktopReadFailuresLeft = times;
}

void SimDesktop::clearScripts() {
    const std::lock_guard lock(state_->mutex);
    state_->desktopReadFailure.reset();
    // Release comes before the list is cleared; otherwise threads already held would stay blocked
    // unless the test had kept its own copy of the hang.
    for (auto& script : state_->hangs) script.hang.release();
    state_->answers.clear();
    state_->hooks.clear();
    state_->hangs.clear();
    state_->latencies.clear();
}

std::vector<SimCallRecord> SimDesktop::callLog() const {
    const std::lock_guard lock(state_->mutex);
    return {state_->callLog.begin(), state_->callLog.end()};
}

std::vector<SimCallRecord> SimDesktop::calls(const SimCallMatcher& matcher) const {
    const std::lock_guard lock(state_->mutex);
    std::vector<SimCallRecord> found;
    for (const auto& call : state_->callLog) {
        // The owning process isn't part of the record; it is looked up when the query runs, not
        // when the call arrived.
        if (matcher.matches(call, state_->ownerPid(call.element))) found.push_back(call);
    }
    return found;
}

void SimDesktop::clearCallLog() {
    const std::lock_guard lock(state_->mutex);
    // Empties only the log; queued scripts stay in force.
    state_->callLog.clear();
}

// The reference points into the shared state and must not outlive it.
SimProcessInformation& SimDesktop::processes() {
    return state_->processes;
}

}  // namespace quorvane
