#pragma once

#include <memory>

#include "platform/ApplicationIconReading.h"
#include "platform/WorkspaceApplicationsProviding.h"

namespace quorvane {

class SimDesktopState;

// The running applications of the simulated desktop. Launching starts an installed application (see
// SimDesktop::install) after its launch delay in virtual time.
class SimWorkspaceApplications final : public WorkspaceApplicationsProviding, public ApplicationIconReading {
public:
    explicit SimWorkspaceApplications(std::shared_ptr<SimDesktopState> state);

    DesktopRead<std::vector<RunningApplication>> runningApplications() override;
    DesktopRead<std::optional<RunningApplication>> frontmostApplication() override;
    bool activate(std::int32_t pid) override;
    void launch(std::string_view applicationIdentifier, LaunchCompletion completion) override;
    // True during a launch's delay.
    bool isLaunching(std::string_view applicationIdentifier) override;
    // The installed application's entry icon, and the icon of the running application `pid` when its
    // identifier matches.
    ApplicationIconSources applicationIcon(std::string_view applicationIdentifier,
                                           std::optional<std::int32_t> pid, int side) override;
    EventSubscription subscribe(ApplicationEventHandler handler) override;

private:
    std::shared_ptr<SimDesktopState> state_;
};

}  // namespace quorvane
