#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "async/Duration.h"
#include "async/Executor.h"
#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "windows/WindowObservationTypes.h"

namespace quorvane {

// Repeated rescans of one application at growing intervals ("bursts"). A full burst (no event kind) runs
// every step; an event burst, started only by window creation, focus, minimise or restore, runs the first
// three. At most one burst of each flavour is pending per application. Main thread only.
class WindowDiscoveryRetries {
public:
    // The pause before each step: 0.25 s, 0.75 s, 1 s, 2 s, 4 s, 8 s.
    static std::vector<Duration> defaultDelays();

    WindowDiscoveryRetries(MainExecutor& mainExecutor, TimerScheduling& timers,
                           std::vector<Duration> delays = defaultDelays());
    // Cancels every pending burst, so no operation runs after the owner is gone.
    ~WindowDiscoveryRetries();

    WindowDiscoveryRetries(const WindowDiscoveryRetries&) = delete;
    WindowDiscoveryRetries& operator=(const WindowDiscoveryRetries&) = delete;

    // Starts a burst that calls `operation` on the main thread after each pause, unless the event kind
    // starts none or the same burst is already pending (then `operation` is dropped).
    void schedule(std::int32_t processIdentifier, std::optional<WindowObservationEventKind> kind,
                  std::function<void()> operation);
    // Cancels both bursts of the application.
    void cancel(std::int32_t processIdentifier);
    void cancelAll();

    // Whether a burst of that flavour is pending for the application.
    bool isPending(std::int32_t processIdentifier, bool isStartup) const;

private:
    struct Burst {
        std::int32_t processIdentifier = 0;
        bool isStartup = false;

        friend bool operator==(const Burst&, const Burst&) = default;
    };
    struct BurstHash {
        std::size_t operator()(const Burst& burst) const noexcept;
    };
    struct State {
        std::unordered_map<Burst, TaskHandle<void>, BurstHash> tasks;
    };

    static Task<void> runBurst(std::weak_ptr<State> state, TimerScheduling* timers,
                               std::vector<Duration> steps, std::function<void()> operation, Burst key);

    MainExecutor* mainExecutor_;
    TimerScheduling* timers_;
    std::vector<Duration> delays_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvane
