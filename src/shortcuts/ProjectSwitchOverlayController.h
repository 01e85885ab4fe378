#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "shortcuts/ProjectSwitchOverlayCollaborators.h"
#include "shortcuts/ProjectSwitchOverlayPresenting.h"

namespace quorvane {

// Names the active project for a short while after a switch, on the display of the anchoring window
// (else the pointer's, else the main one). Every presentation and every dismissal raises
// `presentationID`, so only the timer of the latest presentation hides the overlay. Main thread only;
// create it with `std::make_shared` (timers hold it weakly).
class ProjectSwitchOverlayController final
    : public ProjectSwitchOverlayPresenting,
      public std::enable_shared_from_this<ProjectSwitchOverlayController> {
public:
    static constexpr Duration defaultDisplayDuration = std::chrono::milliseconds(700);

    ProjectSwitchOverlayController(std::shared_ptr<ProjectSwitchOverlayEnvironmentProviding> environment,
                                   std::shared_ptr<ProjectSwitchOverlaySurface> surface,
                                   std::shared_ptr<ProjectSwitchOverlayScheduling> scheduler,
                                   Duration displayDuration = defaultDisplayDuration);

    // `anchorWindow`'s frame is in global top-left coordinates.
    void present(const VirtualProject& project, const std::optional<WindowDescriptor>& anchorWindow) override;
    void dismiss() override;

    // The display whose frame holds the largest part of the rectangle (bottom-left space); the first of
    // equal overlaps wins; none when nothing overlaps.
    static std::optional<DisplayDescriptor> chooseDisplay(const std::vector<DisplayDescriptor>& displays,
                                                          const Rect& window);

    std::uint64_t presentationID() const { return presentationID_; }
    bool hasPendingDismissal() const { return dismissal_ != nullptr; }

private:
    static void presentationExpired(const std::weak_ptr<ProjectSwitchOverlayController>& controller,
                                    std::uint64_t presentationID, bool animated);

    std::shared_ptr<ProjectSwitchOverlayEnvironmentProviding> environment_;
    std::shared_ptr<ProjectSwitchOverlaySurface> surface_;
    std::shared_ptr<ProjectSwitchOverlayScheduling> scheduler_;
    Duration displayDuration_;
    std::unique_ptr<ProjectSwitchOverlayCancellation> dismissal_;
    std::uint64_t presentationID_ = 0;
};

}  // namespace quorvane
