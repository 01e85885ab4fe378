/*
 * Answers queries about simulated applications and starts, activates and announces them, working
 * on a desktop state shared through a pointer and guarded by its mutex. A launch runs in two
 * stages: the request is checked and counted under the lock, then a job scheduled on the virtual
 * clock adds the application and its windows. The outcome is posted to the executor afterwards.
 * Work that may run later holds the state weakly, so neither a pending launch nor a subscription
 * keeps the desktop alive.
 */
#include "platform/sim/SimWorkspaceApplications.h"

#include <algorithm>
#include <string>

#include "platform/sim/SimDesktopState.h"

namespace quorvane {
namespace {

// Reverse-DNS style: letters, digits, '.', '-' and '_'.
bool isValidIdentifier(std::string_view identifier) {
    // The test for empty is needed because all_of is true for an empty range.
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
}

}  // namespace

SimWorkspaceApplications::SimWorkspaceApplications(std::shared_ptr<SimDesktopState> state)
    : state_(std::move(state)) {}

DesktopRead<std::vector<RunningApplication>> SimWorkspaceApplications::runningApplications() {
    const std::lock_guard lock(state_->mutex);
    if (const auto failure = state_->takeDesktopReadFailure()) return Unexpected{*failure};
    std::vector<RunningApplication> running;
    // The lookup with at throws for a pid that has no application, so launchOrder must not name
    // one that has left applications.
    for (const auto pid : state_->launchOrder) {
        running.push_back(state_->describe(state_->applications.at(pid)));
    }
    return running;
}

DesktopRead<std::optional<RunningApplication>> SimWorkspaceApplications::frontmostApplication() {
    const std::lock_guard lock(state_->mutex);
    if (const auto failure = state_->takeDesktopReadFailure()) return Unexpected{*failure};
    // Having no frontmost application is a successful read of an empty optional, which callers can
    // tell apart from a failed read.
    if (!state_->frontmost) return std::optional<RunningApplication>{};
    return std::optional(state_->describe(state_->applications.at(*state_->frontmost)));
}

bool SimWorkspaceApplications::activate(std::int32_t pid) {
    return state_->mutate(
        [&](SimDesktopState::Outbox& outbox) { return state_->activate(outbox, pid, true); });
}

void SimWorkspaceApplications::launch(std::string_view applicationIdentifier, LaunchCompletion completion) {
    // The view may end with the caller's string, while the delayed start still needs the
    // identifier, so it is copied first.
    const std::string identifier(applicationIdentifier);
    // The completion always runs as a job of its own, never inside this call.
    auto finish = [this](LaunchCompletion completion, LaunchOutcome outcome) {
        state_->executor.post(
            [completion = std::move(completion), outcome]() mutable { completion(outcome); });
    };
    if (!isValidIdentifier(identifier)) {
        return finish(std::move(completion), {LaunchError::invalidIdentifier});
    }

    std::optional<Duration> delay;
    {
        const std::lock_guard lock(state_->mutex);
        // For an application that already runs, delay stays empty: the launch succeeds without
        // waiting and is not counted as launching.
        const bool running =
            std::any_of(state_->applications.begin(), state_->applications.end(),
                        [&](const auto& entry) { return entry.second.properties.identifier == identifier; });
        if (!running) {
            const auto found = state_->installed.find(identifier);
            if (found == state_->installed.end()) {
                return finish(std::move(completion), {LaunchError::applicationNotFound});
            }
            delay = found->second.launchDelay;
            // A count rather than a flag, as launches of one identifier can overlap: with two
            // pending it is 2, the first to start leaves 1, and isLaunching stays true until the
            // second has run.
            ++state_->launching[identifier];
        }
    }
    if (!delay) return finish(std::move(completion), {});

    auto start = [weak = std::weak_ptr(state_), identifier, completion = std::move(completion)]() mutable {
        const auto state = weak.lock();
        if (!state) return completion({LaunchError::launchFailed});
        const LaunchOutcome outcome = state->mutate([&](SimDesktopState::Outbox& outbox) -> LaunchOutcome {
            // This comes before the returns below so that a failed launch ends its launching state
            // too. The entry is erased at zero because isLaunching tests for the key, not for the
            // count.
            if (--state->launching[identifier] <= 0) state->launching.erase(identifier);
            // The delay has passed since the first lookup, so the installed entry is looked up
            // again and may be gone.
            const auto found = state->installed.find(identifier);
            if (found == state->installed.end()) return {LaunchError::applicationNotFound};
            const SimInstallableApplication& installable = found->second;
            if (installable.failureCode) return {LaunchError::launchFailed, *installable.failureCode};
            for (const auto& [pid, application] : state->applications) {
                if (application.properties.identifier == identifier) return {};  // started meanwhile
            }
            const std::int32_t pid = state->addApplication(outbox, installable.application);
            for (const auto& window : installable.windows) state->addWindow(outbox, pid, window);
            return {};
        });
        // Posted after the launch's own announcements, so handlers see the application first.
        state->executor.post(
            [completion = std::move(completion), outcome]() mutable { completion(outcome); });
    };
    state_->clock.scheduleAfter(*delay, state_->executor, std::move(start));
}

bool SimWorkspaceApplications::isLaunching(std::string_view applicationIdentifier) {
    const std::lock_guard lock(state_->mutex);
    return state_->launching.contains(std::string(applicationIdentifier));
}

ApplicationIconSources SimWorkspaceApplications::applicationIcon(std::string_view applicationIdentifier,
                                                                 std::optional<std::int32_t> pid, int side) {
    const std::lock_guard lock(state_->mutex);
    ApplicationIconSources sources;
    if (pid) {
        // The pid alone does not decide: the running application must also carry the asked
        // identifier, otherwise its icon is left out.
        const auto running = state_->applications.find(*pid);
        if (running != state_->applications.end() &&
            running->second.properties.identifier == applicationIdentifier)
            sources.windowIcon = nearestIcon(running->second.properties.icons, side);
    }
    const auto installed = state_->installed.find(std::string(applicationIdentifier));
    if (installed != state_->installed.end() && installed->second.entryIcon &&
        isUsableEntryIcon(*installed->second.entryIcon))
        sources.entryIcon = installed->second.entryIcon;
    return sources;
}

EventSubscription SimWorkspaceApplications::subscribe(ApplicationEventHandler handler) {
    auto subscriber = std::make_shared<SimDesktopState::ApplicationSubscriber>(std::move(handler));
    {
        const std::lock_guard lock(state_->mutex);
        state_->applicationSubscribers.push_back(subscriber);
    }
    // Ending the subscription clears the active flag even when the desktop is gone; the list entry
    // is removed only while the state still exists.
    return EventSubscription([weak = std::weak_ptr(state_), subscriber] {
        subscriber->active = false;
        if (const auto state = weak.lock()) {
            const std::lock_guard lock(state->mutex);
            std::erase(state->applicationSubscribers, subscriber);
        }
    });
}

}  // namespace quorvane
