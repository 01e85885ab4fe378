#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/UniqueFunction.h"
#include "async/WallTime.h"
#include "platform/DesktopReadError.h"
#include "platform/EventSubscription.h"

namespace quorvane {

struct RunningApplication {
    std::int32_t processIdentifier = 0;
    // The application's stable identifier (reverse-DNS style); "unknown." + the process identifier when
    // none can be derived, and then not persistent.
    std::string applicationIdentifier{};
    bool hasPersistentApplicationIdentifier = false;
    std::optional<std::string> localizedName{};
    bool isHidden = false;
    // An ordinary application with windows of its own (not a background agent or a panel provider).
    bool isRegular = true;
    std::optional<WallTime> launchDate{};

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

enum class ApplicationEventKind { launched, terminated, activated, hidden, unhidden };

struct ApplicationEvent {
    ApplicationEventKind kind = ApplicationEventKind::launched;
    RunningApplication application{};
    // An activation that answers the system's own request (a window it asked to activate, restore or
    // minimise), not the user's choice. Only platforms whose window manager moves the activation on
    // such requests mark it (X11); elsewhere it stays false.
    bool selfCaused = false;

    friend bool operator==(const ApplicationEvent&, const ApplicationEvent&) = default;
};

using ApplicationEventHandler = std::function<void(const ApplicationEvent&)>;

enum class LaunchError {
    invalidIdentifier,    // the identifier has characters no application identifier can have
    applicationNotFound,  // nothing installed answers to the identifier
    launchFailed,         // the application was found but could not be started
};

std::string_view message(LaunchError error);

struct LaunchOutcome {
    std::optional<LaunchError> error{};  // none: the application runs
    int systemCode = 0;                  // the operating system's own error number for launchFailed, else 0

    friend bool operator==(const LaunchOutcome&, const LaunchOutcome&) = default;
};

// Called exactly once, on any thread.
using LaunchCompletion = UniqueFunction<void(LaunchOutcome)>;

// The running applications of the user's session.
class WorkspaceApplicationsProviding {
public:
    virtual ~WorkspaceApplicationsProviding() = default;

    // Every running application, the system's own process included; an error when the system did not
    // answer (which is not "nothing runs"). Any thread.
    virtual DesktopRead<std::vector<RunningApplication>> runningApplications() = 0;
    // The application of the active window, if any; an error when the system did not answer. Any thread.
    virtual DesktopRead<std::optional<RunningApplication>> frontmostApplication() = 0;

    // Brings the application to the front (showing it when hidden); false when that was refused or the
    // process does not run. Main thread.
    virtual bool activate(std::int32_t pid) = 0;

    // Starts the application named by the identifier in the background: it is not brought to the front,
    // and an application that already runs is not started a second time. Any thread.
    virtual void launch(std::string_view applicationIdentifier, LaunchCompletion completion) = 0;
    // True while a launch this process made of the identifier is under way: requested, or started and
    // alive but without a window yet, so that the application is not listed as running. Platforms
    // that list an application before it shows a window answer false. Any thread.
    virtual bool isLaunching(std::string_view /*applicationIdentifier*/) { return false; }

    // Launch, terminate, activate, hide and unhide events, delivered in order on the main thread.
    virtual EventSubscription subscribe(ApplicationEventHandler handler) = 0;
};

}  // namespace quorvane
