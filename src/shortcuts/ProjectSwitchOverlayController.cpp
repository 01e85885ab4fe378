/*
 * Puts a project's name overlay on one display and takes it off after a delay. When there is a
 * display to use, `present` cancels the earlier timer, raises `presentationID_`, shows the surface
 * and schedules the expiry with that number. The expiry hides the surface only while its number is
 * still the current one, and `dismiss` raises the number too, so a late timer changes nothing.
 */
#include "shortcuts/ProjectSwitchOverlayController.h"

#include <algorithm>

namespace quorvane {

ProjectSwitchOverlayController::ProjectSwitchOverlayController(
    std::shared_ptr<ProjectSwitchOverlayEnvironmentProviding> environment,
    std::shared_ptr<ProjectSwitchOverlaySurface> surface,
    std::shared_ptr<ProjectSwitchOverlayScheduling> scheduler, Duration displayDuration)
    : environment_(std::move(environment)),
      surface_(std::move(surface)),
      scheduler_(std::move(scheduler)),
      displayDuration_(displayDuration) {}

std::optional<DisplayDescriptor> ProjectSwitchOverlayController::chooseDisplay(
    const std::vector<DisplayDescriptor>& displays, const Rect& window) {
    const DisplayDescriptor* best = nullptr;
    double bestArea = 0;
    for (const auto& display : displays) {
        const Rect overlap = display.frame.intersection(window);
        // Skipped before the null test below, or a display that the window doesn't touch could
        // become the first `best` with area 0.
        if (overlap.isEmpty()) continue;
        const double area = overlap.size.width * overlap.size.height;
        if (best == nullptr || area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

void ProjectSwitchOverlayController::present(const VirtualProject& project,
                                             const std::optional<WindowDescriptor>& anchorWindow) {
    const auto environment = environment_->snapshot();

    std::optional<DisplayDescriptor> display;
    if (anchorWindow && anchorWindow->frame) {
        const Rect frame = anchorWindow->frame->standardized();
        // Flips the vertical axis: with a primary top of 1080, a window at top-left y 100 and
        // height 500 has maxY 600 and gets bottom-left y 480.
        const Rect bottomLeft(frame.minX(), environment.primaryScreenTop - frame.maxY(), frame.size.width,
                              frame.size.height);
        display = chooseDisplay(environment.displays, bottomLeft);
    }
    if (!display) {
        const auto& displays = environment.displays;
        // Returns before any state changes, so an earlier overlay keeps its number and its timer.
        if (displays.empty()) return;
        auto found = std::ranges::find_if(displays, [&](const DisplayDescriptor& d) {
            return d.frame.contains(environment.pointerLocation);
        });
        if (found == displays.end() && environment.mainDisplayID) {
            found = std::ranges::find_if(
                displays, [&](const DisplayDescriptor& d) { return d.id == *environment.mainDisplayID; });
        }
        display = found != displays.end() ? *found : displays.front();
    }

    if (dismissal_) dismissal_->cancel();
    const std::uint64_t presentation = ++presentationID_;
    const bool animated = !environment.reduceMotion;
    surface_->show(project, *display, animated);
    std::weak_ptr<ProjectSwitchOverlayController> weak = weak_from_this();
    dismissal_ = scheduler_->schedule(displayDuration_, [weak, presentation, animated] {
        presentationExpired(weak, presentation, animated);
    });
}

void ProjectSwitchOverlayController::presentationExpired(
    const std::weak_ptr<ProjectSwitchOverlayController>& controller, std::uint64_t presentationID,
    bool animated) {
    // The timer may outlive the controller, hence the lock before any member is read.
    auto self = controller.lock();
    if (!self || self->presentationID_ != presentationID) return;
    self->surface_->hide(animated);
    self->dismissal_.reset();
}

void ProjectSwitchOverlayController::dismiss() {
    // Raised as well as cancelling, so an expiry that still runs finds a stale number.
    ++presentationID_;
    if (dismissal_) dismissal_->cancel();
    dismissal_.reset();
    surface_->hide(false);
}

}  // namespace quorvane
