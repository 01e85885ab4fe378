#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/Executor.h"
#include "async/ThreadSleeping.h"
#include "async/VirtualClock.h"
#include "platform/AccessibilityClient.h"
#include "platform/WindowManagerAbilities.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "platform/sim/SimCalls.h"
#include "platform/sim/SimProcessInformation.h"
#include "platform/sim/SimWorld.h"

namespace quorvane {

// The world behind the simulated desktop and its facades: one mutex guards all of it. Changes collect
// the jobs that announce them (notifications, events) in an outbox, which is posted to the main executor
// only after the mutex is let go, so handlers may call back into the desktop.
//
// Internal to the simulated desktop; tests use SimDesktop.
class SimDesktopState : public std::enable_shared_from_this<SimDesktopState> {
public:
    using Outbox = std::vector<Job>;

    struct Window {
        std::uint64_t token = 0;
        std::int32_t pid = 0;
        std::uint32_t number = 0;
        SimWindow properties;
        bool alive = true;

        AccessibilityElement element() const { return AccessibilityElement::window(token); }
    };

    struct Application {
        SimApplication properties;  // pid and launch date filled in
        std::uint64_t focusedWindow = 0;
    };

    struct Observer {
        std::int32_t pid = 0;
        AccessibilityNotificationHandler handler;
        std::atomic<bool> stopped{false};
        std::set<std::pair<std::uint64_t, std::string>> registrations;  // (element hash, notification)
    };

    template <class Handler>
    struct Subscriber {
        explicit Subscriber(Handler handler) : handler(std::move(handler)) {}
        Handler handler;
        std::atomic<bool> active{true};
    };
    using ApplicationSubscriber = Subscriber<ApplicationEventHandler>;
    using TrustSubscriber = Subscriber<std::function<void()>>;

    // Answers matching calls instead of the world: with the answer's error, or for reads with the whole
    // answer (a value of another type, no value).
    struct ScriptedAnswer {
        SimCallMatcher matcher;
        AttributeRead answer;
        std::optional<int> remaining;  // none: every matching call
    };

    struct Hook {
        SimCallMatcher matcher;
        int occurrence = 1;
        int seen = 0;
        std::function<void()> action;
    };

    struct HangScript {
        SimCallMatcher matcher;
        SimHang hang;
    };

    struct LatencyScript {
        SimCallMatcher matcher;
        Duration latency{};
        ThreadSleeping* sleeper = nullptr;
    };

    SimDesktopState(MainExecutor& executor, VirtualClock& clock);

    MainExecutor& executor;
    VirtualClock& clock;
    SimProcessInformation processes;  // kept in step with the running applications

    mutable std::mutex mutex;

    // Everything below is guarded by `mutex`.
    std::map<std::uint64_t, Window> windows;  // every window ever made, by token
    std::vector<std::uint64_t> stacking;      // live windows, front to back
    std::map<std::int32_t, Application> applications;
    std::vector<std::int32_t> launchOrder;
    std::map<std::string, SimInstallableApplication> installed;
    // Launches waiting out their delay, by identifier.
    std::map<std::string, int> launching;
    std::optional<std::int32_t> frontmost;
    SimFocusMode focusMode = SimFocusMode::application;
    int currentSpace = 0;
    bool trusted = true;
    bool grantsTrustOnPrompt = false;
    // The name the simulated window manager publishes while trusted; none publishes no name.
    std::optional<std::string> windowManagerName;
    // Everything by default, a restore without focus included (as openbox's under X11 focus).
    WindowManagerAbilities windowManagerAbilities{.restoresWithoutFocus = true};
    int trustPromptCount = 0;
    Point pointer;
    bool windowNumbersSupported = true;
    std::map<std::uint64_t, double> messagingTimeouts;  // by element hash
    std::vector<std::shared_ptr<Observer>> observers;
    std::vector<std::shared_ptr<ApplicationSubscriber>> applicationSubscribers;
    std::vector<std::shared_ptr<TrustSubscriber>> trustSubscribers;
    std::deque<SimCallRecord> callLog;
    std::uint64_t nextSequence = 1;
    std::vector<ScriptedAnswer> answers;
    // Reads of the whole desktop fail with this, `desktopReadFailuresLeft` times (none: all of them).
    std::optional<DesktopReadError> desktopReadFailure;
    std::optional<int> desktopReadFailuresLeft;
    std::vector<Hook> hooks;
    std::vector<HangScript> hangs;
    std::vector<LatencyScript> latencies;
    std::uint64_t nextToken = 1;
    std::uint32_t nextWindowNumber = 1001;
    std::int32_t nextPid = 501;

    // Runs `change(outbox)` under the mutex, then posts what it announced.
    template <class Change>
    auto mutate(Change&& change) {
        Outbox outbox;
        if constexpr (std::is_void_v<std::invoke_result_t<Change&, Outbox&>>) {
            {
                const std::lock_guard lock(mutex);
                change(outbox);
            }
            post(outbox);
        } else {
            auto result = [&] {
                const std::lock_guard lock(mutex);
                return change(outbox);
            }();
            post(outbox);
            return result;
        }
    }

    // One accessibility call: logged on arrival; hooks run, holds wait and latencies pass (without the
    // mutex); then trust and failure scripts are checked and `serveCall(outbox)` answers under the mutex.
    template <class Result, class Serve>
    Result serve(SimCallRecord call, Serve&& serveCall) {
        const auto arrival = arrive(call);
        return mutate([&](Outbox& outbox) {
            Result result = [&] {
                if (!trusted) return failedResult<Result>(AXError::apiDisabled);
                if (auto answer = scriptedAnswer(call, arrival.second)) return answered<Result>(*answer);
                return serveCall(outbox);
            }();
            complete(arrival.first, errorOf(result));
            return result;
        });
    }

    template <class Result>
    static Result answered(const AttributeRead& answer) {
        if constexpr (std::is_same_v<Result, AttributeRead>) {
            return answer;
        } else {
            return failedResult<Result>(answer.error);
        }
    }
    template <class Result>
    static Result failedResult(AXError error) {
        if constexpr (std::is_same_v<Result, AXError>) {
            return error;
        } else {
            Result result{};
            result.error = error;
            return result;
        }
    }
    static AXError errorOf(AXError error) { return error; }
    template <class Result>
    static AXError errorOf(const Result& result) {
        return result.error;
    }

    // --- under the mutex ---

    // The failure a script forces on a read of the whole desktop, counted as used.
    std::optional<DesktopReadError> takeDesktopReadFailure();
    Window* liveWindow(const AccessibilityElement& element);
    Window* liveWindow(std::uint64_t token);
    Application* application(std::int32_t pid);
    std::optional<std::int32_t> ownerPid(const AccessibilityElement& element) const;
    bool isOnCurrentSpace(const Window& window) const;
    // The application's windows that the accessibility interface lists now, front to back.
    std::vector<AccessibilityElement> listedWindows(std::int32_t pid) const;
    RunningApplication describe(const Application& application) const;

    // The answer a script forces on a call; for a multiple read only scripts about the whole call.
    std::optional<AttributeRead> scriptedAnswer(const SimCallRecord& call,
                                                std::optional<std::int32_t> ownerPid);
    // The answer a script forces on one attribute of a multiple read.
    std::optional<AttributeRead> scriptedEntryAnswer(const AccessibilityElement& element,
                                                     const std::string& attribute,
                                                     std::optional<std::int32_t> ownerPid);

    void notify(Outbox& outbox, std::int32_t pid, const AccessibilityElement& element, std::string_view name);
    void announce(Outbox& outbox, ApplicationEventKind kind, const Application& application,
                  bool selfCaused = false);
    void announceTrustChange(Outbox& outbox);

    std::int32_t addApplication(Outbox& outbox, SimApplication properties);
    AccessibilityElement addWindow(Outbox& outbox, std::int32_t pid, SimWindow properties);
    void destroyWindow(Outbox& outbox, Window& window);
    void terminate(Outbox& outbox, std::int32_t pid);
    // `ownRequest`: the system asked for it (not the user).
    bool activate(Outbox& outbox, std::int32_t pid, bool ownRequest = false);
    void setHidden(Outbox& outbox, Application& application, bool hidden);

    void setPosition(Outbox& outbox, Window& window, Point position);
    void setSize(Outbox& outbox, Window& window, Size size);
    void setTitle(Outbox& outbox, Window& window, std::optional<std::string> title);
    void setMinimized(Outbox& outbox, Window& window, bool minimized, bool ownRequest = false);
    void raise(Window& window);
    void focus(Outbox& outbox, Application& application, std::uint64_t token);
    // Makes the window its application's focused window; under X11 focus also raises it and makes it the
    // active window, its application frontmost.
    void takeFocus(Outbox& outbox, Window& window, bool ownRequest);

    // Writes as an application receives them: ignored, delayed or applied now.
    // The whole frame as given, announced as a move and a resize where each changed.
    void setFrame(Outbox& outbox, Window& window, const Rect& frame);
    // A maximised window back at its frame from before; nothing for any other.
    void leaveMaximized(Outbox& outbox, Window& window);
    void writePosition(Outbox& outbox, Window& window, Point position);
    void writeSize(Outbox& outbox, Window& window, Size size);
    void writeMinimized(Outbox& outbox, Window& window, bool minimized);

private:
    std::pair<std::uint64_t, std::optional<std::int32_t>> arrive(SimCallRecord& call);
    void complete(std::uint64_t sequence, AXError result);
    void post(Outbox& outbox);
    // After `delay`, applies `change` to the window if it still exists.
    void later(Duration delay, std::uint64_t token, std::function<void(Outbox&, Window&)> change);
    void refocus(Outbox& outbox, Application& application);
    void chooseFrontmost(Outbox& outbox, std::optional<std::int32_t> excluded);
    // X11 focus: the active window was minimised; the frontmost window left on this desktop takes over.
    void handOffActivation(Outbox& outbox, bool ownRequest);
    void makeFrontmost(Outbox& outbox, Application& application, bool ownRequest);
};

}  // namespace quorvane
