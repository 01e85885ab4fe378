#include "platform/x11/SystemWorkspaceApplications.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/LogCategories.h"
#include "platform/linux/DetachedProcess.h"
#include "platform/x11/X11ApplicationIdentity.h"
#include "platform/x11/X11DesktopState.h"

namespace quorvane {
namespace {

constexpr std::string_view defaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
constexpr auto launchRecheckInterval = std::chrono::milliseconds(500);

std::string searchPathOf(const std::vector<std::string>& environment) {
    for (const auto& variable : environment) {
        if (variable.starts_with("PATH=")) return variable.substr(5);
    }
    return std::string(defaultSearchPath);
}

// A startup id whose timestamp 0 asks the window manager not to focus the new windows, so the application
// starts in the background (toolkits copy it to _NET_WM_USER_TIME).
std::string backgroundStartupId(std::int32_t ownPid) {
    static std::atomic<std::uint64_t> counter{0};
    return "quorvane-" + std::to_string(ownPid) + "-" + std::to_string(++counter) + "_TIME0";
}

// The running applications and the client windows they were read from.
struct RunningSnapshot {
    X11ClientSnapshot clients;
    std::vector<RunningApplication> applications;
};

// Without a window manager no window is managed, so no application shows any: the client lists a window
// manager leaves behind when it exits are not read.
DesktopRead<RunningSnapshot> readRunning(X11DesktopState& state) {
    RunningSnapshot running;
    if (!state.trusted) return running;
    running.clients = state.clients(state.deadlineFor(AccessibilityElement::systemWide()),
                                    X11WindowFacts::type, X11RootFacts::clientList);
    if (const auto failure = readFailure(running.clients.status)) {
        logging::windowing().error("Could not list the running applications: %{public}s",
                                   std::string(message(*failure)));
        return Unexpected{*failure};
    }
    running.applications = state.applicationsOf(running.clients);
    return running;
}

bool isRunning(X11DesktopState& state, const std::string& identifier) {
    const auto running = readRunning(state);
    return running && std::any_of(running->applications.begin(), running->applications.end(),
                                  [&](const RunningApplication& application) {
                                      return application.applicationIdentifier == identifier;
                                  });
}

bool isAlive(std::int32_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Starts the entry's program and waits for the application to show up.
LaunchOutcome runLaunch(X11DesktopState& state, SystemWorkspaceApplications::Launches& launches,
                        const std::string& identifier, const DesktopEntry& entry) {
    const auto arguments = execArguments(entry);
    if (!arguments) {
        logging::windowing().error("Could not launch %{public}s: %{public}s", identifier,
                                   std::string(message(arguments.error())));
        return {LaunchError::launchFailed, EINVAL};
    }
    const auto& options = state.options;
    const auto program = findProgram(arguments->front(), searchPathOf(options.launchEnvironment));
    if (!program) return {LaunchError::launchFailed, ENOENT};
    std::vector<std::string> environment;
    for (const auto& variable : options.launchEnvironment) {
        if (!variable.starts_with("DESKTOP_STARTUP_ID=")) environment.push_back(variable);
    }
    environment.push_back("DESKTOP_STARTUP_ID=" + backgroundStartupId(state.processes.ownPid()));
    std::optional<std::filesystem::path> folder;
    if (entry.workingFolder && !entry.workingFolder->empty()) folder = *entry.workingFolder;
    const ProcessStart started = startDetachedProcess(*program, *arguments, environment, folder);
    if (!started.started()) return {LaunchError::launchFailed, started.error};
    {
        const std::lock_guard lock(launches.mutex);
        launches.started[identifier] = started.pid;
    }

    const X11Deadline deadline = std::chrono::steady_clock::now() + options.launchTimeout;
    std::uint64_t seen = 0;
    for (;;) {
        if (isRunning(state, identifier)) return {};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || state.isClosing()) break;
        state.waitForApplicationsChange(seen, std::min(deadline, now + launchRecheckInterval));
    }
    // No window yet: a slow application still counts as started; one that is gone does not.
    return isAlive(started.pid) ? LaunchOutcome{} : LaunchOutcome{LaunchError::launchFailed, 0};
}

// Hands the outcome to every launch of the identifier that waits for it.
void completeLaunch(X11DesktopState& state, SystemWorkspaceApplications::Launches& launches,
                    const std::string& identifier, LaunchOutcome outcome) {
    std::vector<LaunchCompletion> completions;
    {
        const std::lock_guard lock(launches.mutex);
        completions = std::move(launches.waiting[identifier]);
        launches.waiting.erase(identifier);
    }
    for (auto& completion : completions) {
        state.executor.post([completion = std::move(completion), outcome]() mutable { completion(outcome); });
    }
}

}  // namespace

SystemWorkspaceApplications::SystemWorkspaceApplications(std::shared_ptr<X11DesktopState> state)
    : state_(std::move(state)) {}

DesktopRead<std::vector<RunningApplication>> SystemWorkspaceApplications::runningApplications() {
    auto running = readRunning(*state_);
    if (!running) return Unexpected{running.error()};
    return std::move(running).value().applications;
}

DesktopRead<std::optional<RunningApplication>> SystemWorkspaceApplications::frontmostApplication() {
    const auto read = readRunning(*state_);
    if (!read) return Unexpected{read.error()};
    const RunningSnapshot& running = *read;
    const auto& clients = running.clients.clients;
    const auto active = std::find_if(clients.begin(), clients.end(), [&](const X11Client& client) {
        return client.window == running.clients.root.activeWindow;
    });
    if (active == clients.end() || !active->identity.pid) return std::optional<RunningApplication>{};
    const auto front = std::find_if(running.applications.begin(), running.applications.end(),
                                    [&](const RunningApplication& application) {
                                        return application.processIdentifier == *active->identity.pid;
                                    });
    if (front == running.applications.end()) return std::optional<RunningApplication>{};
    return std::optional(*front);
}

bool SystemWorkspaceApplications::activate(std::int32_t pid) {
    return state_->activateApplication(pid, state_->deadlineFor(AccessibilityElement::application(pid))) ==
           AXError::success;
}

void SystemWorkspaceApplications::launch(std::string_view applicationIdentifier,
                                         LaunchCompletion completion) {
    const std::string identifier(applicationIdentifier);
    const auto complete = [this](LaunchCompletion completion, LaunchOutcome outcome) {
        state_->executor.post(
            [completion = std::move(completion), outcome]() mutable { completion(outcome); });
    };
    if (!hasIdentifierCharacters(identifier))
        return complete(std::move(completion), {LaunchError::invalidIdentifier});
    auto entry = desktopEntryForIdentifier(identifier, state_->desktopEntries);
    if (entry && entry->tryExec &&
        !findProgram(*entry->tryExec, searchPathOf(state_->options.launchEnvironment))) {
        entry.reset();  // its program is not installed
    }
    if (!entry) return complete(std::move(completion), {LaunchError::applicationNotFound});
    {
        const std::lock_guard lock(launches_->mutex);
        auto& waiting = launches_->waiting[identifier];
        waiting.push_back(std::move(completion));
        if (waiting.size() > 1) return;  // joins the launch in progress
    }
    // An application that already runs is not started again.
    if (isRunning(*state_, identifier)) return completeLaunch(*state_, *launches_, identifier, {});
    state_->pool.submit([state = state_, launches = launches_, identifier, entry = std::move(*entry)] {
        completeLaunch(*state, *launches, identifier, runLaunch(*state, *launches, identifier, entry));
    });
}

bool SystemWorkspaceApplications::isLaunching(std::string_view applicationIdentifier) {
    const std::string identifier(applicationIdentifier);
    {
        const std::lock_guard lock(launches_->mutex);
        if (launches_->waiting.contains(identifier)) return true;
        const auto found = launches_->started.find(identifier);
        if (found == launches_->started.end()) return false;
        if (!isAlive(found->second)) {
            launches_->started.erase(found);
            return false;
        }
    }
    // Once it shows a window it is listed as running, no longer launching.
    return !isRunning(*state_, identifier);
}

EventSubscription SystemWorkspaceApplications::subscribe(ApplicationEventHandler handler) {
    return state_->subscribeApplications(std::move(handler));
}

}  // namespace quorvane
