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

// Starts the entry's program: its process identifier, or why it could not start. Blocks only for the start
// itself.
Expected<std::int32_t, LaunchOutcome> startLaunch(X11DesktopState& state, const std::string& identifier,
                                                  const DesktopEntry& entry) {
    const auto arguments = execArguments(entry);
    if (!arguments) {
        logging::windowing().error("Could not launch %{public}s: %{public}s", identifier,
                                   std::string(message(arguments.error())));
        return Unexpected{LaunchOutcome{LaunchError::launchFailed, EINVAL}};
    }
    const auto& options = state.options;
    const auto program = findProgram(arguments->front(), searchPathOf(options.launchEnvironment));
    if (!program) return Unexpected{LaunchOutcome{LaunchError::launchFailed, ENOENT}};
    std::vector<std::string> environment;
    for (const auto& variable : options.launchEnvironment) {
        if (!variable.starts_with("DESKTOP_STARTUP_ID=")) environment.push_back(variable);
    }
    environment.push_back("DESKTOP_STARTUP_ID=" + backgroundStartupId(state.processes.ownPid()));
    std::optional<std::filesystem::path> folder;
    if (entry.workingFolder && !entry.workingFolder->empty()) folder = *entry.workingFolder;
    const ProcessStart started = startDetachedProcess(*program, *arguments, environment, folder);
    if (!started.started()) return Unexpected{LaunchOutcome{LaunchError::launchFailed, started.error}};
    return started.pid;
}

// Hands the outcome to every launch of the identifier that waits for it, and stops watching for the
// application. Main executor.
void completeLaunch(X11DesktopState& state, SystemWorkspaceApplications::Launches& launches,
                    const std::string& identifier, LaunchOutcome outcome) {
    std::vector<LaunchCompletion> completions;
    SystemWorkspaceApplications::LaunchWatch watch;
    {
        const std::lock_guard lock(launches.mutex);
        completions = std::move(launches.waiting[identifier]);
        launches.waiting.erase(identifier);
        if (const auto found = launches.watches.find(identifier); found != launches.watches.end()) {
            watch = std::move(found->second);
            launches.watches.erase(found);
        }
    }
    watch.timeout.cancel();
    watch.shown.cancel();
    for (auto& completion : completions) {
        state.executor.post([completion = std::move(completion), outcome]() mutable { completion(outcome); });
    }
}

// The program started (or did not): a failed start ends the launch; a started one is given the launch
// timeout unless its window showed meanwhile. Main executor.
void watchStartedLaunch(X11DesktopState& state,
                        const std::shared_ptr<SystemWorkspaceApplications::Launches>& launches,
                        const std::string& identifier, const Expected<std::int32_t, LaunchOutcome>& started) {
    if (!started) return completeLaunch(state, *launches, identifier, started.error());
    const std::int32_t pid = *started;
    const std::lock_guard lock(launches->mutex);
    launches->started[identifier] = pid;
    const auto watch = launches->watches.find(identifier);
    if (watch == launches->watches.end()) return;  // its window has shown already
    watch->second.pid = pid;
    std::weak_ptr<X11DesktopState> weakState = state.shared_from_this();
    std::weak_ptr<SystemWorkspaceApplications::Launches> weakLaunches = launches;
    watch->second.timeout = state.timers.scheduleAfter(
        state.options.launchTimeout, state.executor, [weakState, weakLaunches, identifier, pid] {
            const auto state = weakState.lock();
            const auto launches = weakLaunches.lock();
            if (!state || !launches) return;
            {
                const std::lock_guard lock(launches->mutex);
                const auto current = launches->watches.find(identifier);
                if (current == launches->watches.end() || current->second.pid != pid) return;
            }
            // No window yet: a slow application still counts as started; one that is gone does not.
            completeLaunch(*state, *launches, identifier,
                           isAlive(pid) ? LaunchOutcome{} : LaunchOutcome{LaunchError::launchFailed, 0});
        });
}

// Enough words for every size up to 512 × 512 that a window usually carries; a longer value is cut and
// its last, incomplete size ignored.
constexpr std::uint32_t iconPropertyWords = 2 * (2 + 512 * 512);

// The windows of one process whose icons are read: all of them usually carry the same one.
constexpr std::size_t iconWindows = 4;

// The nearest size of the first icon among the windows, front to back.
std::optional<ApplicationIconPixels> readWindowIcon(X11DesktopState& state,
                                                    const std::vector<xcb_window_t>& windows, int side) {
    if (windows.empty()) return std::nullopt;
    const X11Deadline deadline = state.deadlineFor(AccessibilityElement::systemWide());
    // Only the board asks, rarely (it keeps what it found): the atom is interned when needed.
    xcb_atom_t icon = XCB_NONE;
    {
        X11Exchange exchange(state.connection(), deadline);
        const std::string_view name = "_NET_WM_ICON";
        const auto slot = exchange.expect(
            xcb_intern_atom(exchange.raw(), 1, static_cast<std::uint16_t>(name.size()), name.data()));
        if (exchange.wait() != X11Status::answered) return std::nullopt;
        if (const auto* interned = exchange.reply<xcb_intern_atom_reply_t>(slot)) icon = interned->atom;
    }
    if (icon == XCB_NONE) return std::nullopt;  // no client ever set one
    X11Exchange exchange(state.connection(), deadline);
    if (!exchange.holdsConnection()) return std::nullopt;
    std::vector<X11Exchange::Slot> slots;
    for (const xcb_window_t window : windows) {
        slots.push_back(exchange.expect(
            xcb_get_property(exchange.raw(), 0, window, icon, XCB_ATOM_CARDINAL, 0, iconPropertyWords)));
    }
    if (exchange.wait() != X11Status::answered) return std::nullopt;
    for (const auto slot : slots) {
        auto* reply = const_cast<xcb_get_property_reply_t*>(exchange.reply<xcb_get_property_reply_t>(slot));
        if (reply == nullptr || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) continue;
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const auto words = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
        if (auto nearest = nearestWindowIcon({data, words}, side)) return nearest;
    }
    return std::nullopt;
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
    // The wait holds no thread: the application's first managed window ends it (the window manager's client
    // list, told as an application event), else the launch timeout does. Watched from before the start, so
    // that no window is missed.
    std::weak_ptr<X11DesktopState> weakState = state_;
    std::weak_ptr<Launches> weakLaunches = launches_;
    LaunchWatch watch;
    watch.shown =
        state_->subscribeApplications([weakState, weakLaunches, identifier](const ApplicationEvent& event) {
            if (event.kind != ApplicationEventKind::launched ||
                event.application.applicationIdentifier != identifier)
                return;
            const auto state = weakState.lock();
            const auto launches = weakLaunches.lock();
            if (state && launches) completeLaunch(*state, *launches, identifier, {});
        });
    {
        const std::lock_guard lock(launches_->mutex);
        launches_->watches[identifier] = std::move(watch);
    }
    // Only the start itself runs on the pool.
    state_->pool.submit([state = state_, weakLaunches, identifier, entry = std::move(*entry)] {
        auto started = startLaunch(*state, identifier, entry);
        state->executor.post(
            [weakState = std::weak_ptr(state), weakLaunches, identifier, started = std::move(started)] {
                const auto state = weakState.lock();
                const auto launches = weakLaunches.lock();
                if (state && launches) watchStartedLaunch(*state, launches, identifier, started);
            });
    });
}

SystemWorkspaceApplications::~SystemWorkspaceApplications() {
    // Launches still waiting end as started, as they did when the desktop went away during the wait.
    std::vector<std::string> identifiers;
    {
        const std::lock_guard lock(launches_->mutex);
        for (const auto& [identifier, completions] : launches_->waiting) identifiers.push_back(identifier);
    }
    for (const auto& identifier : identifiers) completeLaunch(*state_, *launches_, identifier, {});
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

ApplicationIconSources SystemWorkspaceApplications::applicationIcon(std::string_view applicationIdentifier,
                                                                    std::optional<std::int32_t> pid,
                                                                    int side) {
    ApplicationIconSources sources;
    if (const auto entry = desktopEntryForIdentifier(applicationIdentifier, state_->desktopEntries);
        entry && entry->icon && isUsableEntryIcon(*entry->icon))
        sources.entryIcon = entry->icon;
    if (!pid || !state_->trusted) return sources;
    const auto snapshot = state_->clients(state_->deadlineFor(AccessibilityElement::application(*pid)),
                                          X11WindowFacts::type, X11RootFacts::none, *pid);
    if (snapshot.status != X11Status::answered) return sources;
    std::vector<const X11Client*> clients;
    std::vector<xcb_window_t> windows;
    for (const auto& client : snapshot.clients) {
        if (client.identity.pid != pid) continue;
        clients.push_back(&client);
        if (windows.size() < iconWindows) windows.push_back(client.window);
    }
    if (clients.empty() || state_->describe(*pid, clients).applicationIdentifier != applicationIdentifier)
        return sources;
    sources.windowIcon = readWindowIcon(*state_, windows, side);
    return sources;
}

EventSubscription SystemWorkspaceApplications::subscribe(ApplicationEventHandler handler) {
    return state_->subscribeApplications(std::move(handler));
}

}  // namespace quorvane
