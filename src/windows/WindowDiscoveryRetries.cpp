/*
 * Repeats a caller's operation after a series of pauses, as a coroutine on the main executor. The
 * task table ties the methods together: schedule adds an entry unless its key is taken, cancel
 * takes entries out, and a burst that runs to its end removes its own. The coroutine holds the
 * table weakly, so a running burst does not keep it alive once the owner is gone.
 */
#include "windows/WindowDiscoveryRetries.h"

#include <chrono>

#include "async/CancellationToken.h"
#include "model/Hashing.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kEventBurstSteps = 3;

bool startsEventBurst(WindowObservationEventKind kind) {
    return kind == WindowObservationEventKind::windowCreated ||
           kind == WindowObservationEventKind::windowFocused ||
           kind == WindowObservationEventKind::windowMinimized ||
           kind == WindowObservationEventKind::windowRestored;
}

}  // namespace

std::vector<Duration> WindowDiscoveryRetries::defaultDelays() {
    return {250ms, 750ms, 1s, 2s, 4s, 8s};
}

std::size_t WindowDiscoveryRetries::BurstHash::operator()(const Burst& burst) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, burst.processIdentifier);
    hashCombine(seed, burst.isStartup);
    return seed;
}

WindowDiscoveryRetries::WindowDiscoveryRetries(MainExecutor& mainExecutor, TimerScheduling& timers,
                                               std::vector<Duration> delays)
    : mainExecutor_(&mainExecutor), timers_(&timers), delays_(std::move(delays)) {}

WindowDiscoveryRetries::~WindowDiscoveryRetries() {
    cancelAll();
}

void WindowDiscoveryRetries::schedule(std::int32_t processIdentifier,
                                      std::optional<WindowObservationEventKind> kind,
                                      std::function<void()> operation) {
    if (kind && !startsEventBurst(*kind)) return;
    const Burst key{processIdentifier, !kind.has_value()};
    if (state_->tasks.contains(key)) return;
    std::vector<Duration> steps = delays_;
    // The size test keeps resize from padding a shorter list with extra pauses. With the default
    // delays an event burst runs about 0.25, 1 and 2 s after its start, and a full burst goes on
    // at about 4, 8 and 16 s.
    if (!key.isStartup && steps.size() > kEventBurstSteps) steps.resize(kEventBurstSteps);
    state_->tasks.emplace(
        key, spawn(*mainExecutor_, runBurst(state_, timers_, std::move(steps), std::move(operation), key)));
}

void WindowDiscoveryRetries::cancel(std::int32_t processIdentifier) {
    for (const bool isStartup : {true, false}) {
        const auto found = state_->tasks.find(Burst{processIdentifier, isStartup});
        if (found == state_->tasks.end()) continue;
        // The handle is copied first because erasing the entry destroys the stored one, which is
        // still needed for the cancel.
        const TaskHandle<void> task = found->second;
        state_->tasks.erase(found);
        task.cancel();
    }
}

void WindowDiscoveryRetries::cancelAll() {
    for (const auto& [key, task] : state_->tasks) task.cancel();
    state_->tasks.clear();
}

bool WindowDiscoveryRetries::isPending(std::int32_t processIdentifier, bool isStartup) const {
    return state_->tasks.contains(Burst{processIdentifier, isStartup});
}

Task<void> WindowDiscoveryRetries::runBurst(std::weak_ptr<State> state, TimerScheduling* timers,
                                            std::vector<Duration> steps, std::function<void()> operation,
                                            Burst key) {
    for (const Duration step : steps) {
        if (!co_await timers->sleep(step)) co_return;
        if (CancellationToken::current().isCancelled()) co_return;
        operation();
        // The operation may itself cancel this burst and schedule another under the same key.
        // Without this second check the old burst could go on to erase the new one's entry.
        if (CancellationToken::current().isCancelled()) co_return;
    }
    // A burst that ran to its end is still the one stored under its key: the key blocks rescheduling.
    if (const auto alive = state.lock()) alive->tasks.erase(key);
}

}  // namespace quorvane
