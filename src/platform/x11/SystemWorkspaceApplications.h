#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "async/TimerScheduling.h"
#include "platform/ApplicationIconReading.h"
#include "platform/EventSubscription.h"
#include "platform/WorkspaceApplicationsProviding.h"

namespace quorvane {

class X11DesktopState;

// Running applications as the processes behind the managed client windows. X11 cannot hide an
// application, so none is ever hidden. Launching runs the Exec line of the desktop entry the identifier
// names, as an argument vector without a shell, with a startup id that asks not to take the focus; the
// completion comes once the application shows a window (or the launch timeout passes while it runs).
class SystemWorkspaceApplications final : public WorkspaceApplicationsProviding,
                                          public ApplicationIconReading {
public:
    explicit SystemWorkspaceApplications(std::shared_ptr<X11DesktopState> state);
    ~SystemWorkspaceApplications() override;
    SystemWorkspaceApplications(const SystemWorkspaceApplications&) = delete;
    SystemWorkspaceApplications& operator=(const SystemWorkspaceApplications&) = delete;

    DesktopRead<std::vector<RunningApplication>> runningApplications() override;
    DesktopRead<std::optional<RunningApplication>> frontmostApplication() override;
    bool activate(std::int32_t pid) override;
    void launch(std::string_view applicationIdentifier, LaunchCompletion completion) override;
    bool isLaunching(std::string_view applicationIdentifier) override;
    // The entry icon of the identifier's desktop entry, and the nearest size of the first _NET_WM_ICON
    // among the process's managed windows when the process is that application.
    ApplicationIconSources applicationIcon(std::string_view applicationIdentifier,
                                           std::optional<std::int32_t> pid, int side) override;
    EventSubscription subscribe(ApplicationEventHandler handler) override;

    // What a launch in progress waits for, on the main executor: the application's first window, or the
    // launch timeout once its process started.
    struct LaunchWatch {
        EventSubscription shown;
        TimerToken timeout;
        std::int32_t pid = 0;
    };
    // Completions waiting for a launch in progress, by identifier: a second launch joins the first.
    // `started` keeps the process each identifier's last launch started, so that a slow application
    // without a window yet counts as launching.
    struct Launches {
        std::mutex mutex;
        std::map<std::string, std::vector<LaunchCompletion>> waiting;
        std::map<std::string, std::int32_t> started;
        std::map<std::string, LaunchWatch> watches;
    };

private:
    std::shared_ptr<X11DesktopState> state_;
    std::shared_ptr<Launches> launches_ = std::make_shared<Launches>();
};

}  // namespace quorvane
