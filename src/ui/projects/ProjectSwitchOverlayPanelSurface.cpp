/*
 * Moves a single reused panel between shown and hidden. A show cancels the running fade, fills and
 * places the panel, sets its starting opacity and only then maps it. A hide fades to zero and
 * takes the window away in the fade's finished handler. Both directions share animation_, so a new
 * request stops the previous fade before anything else touches the opacity.
 */
#include "ui/projects/ProjectSwitchOverlayPanelSurface.h"

#include <QPropertyAnimation>
#include <cmath>

#include "ui/QtDesktopCoordinates.h"
#include "ui/projects/ProjectSwitchOverlayPanel.h"

namespace quorvane {

// compositing_ is declared before panel_, so it is already set when the panel asks it here. The
// panel's translucency is fixed by this one answer, while the fades ask again at show and hide.
ProjectSwitchOverlayPanelSurface::ProjectSwitchOverlayPanelSurface(std::function<bool()> compositing,
                                                                   std::function<QRect()> primaryScreen)
    : compositing_(std::move(compositing)),
      primaryScreen_(std::move(primaryScreen)),
      panel_(std::make_unique<ProjectSwitchOverlayPanel>(compositing_())) {}

ProjectSwitchOverlayPanelSurface::~ProjectSwitchOverlayPanelSurface() {
    // The animation has no parent, so it is ended here while the panel it drives still exists.
    if (animation_) animation_->stop();
}

void ProjectSwitchOverlayPanelSurface::show(const VirtualProject& project, const DisplayDescriptor& display,
                                            bool animated) {
    ++generation_;
    if (animation_) animation_->stop();
    panel_->setProject(project);

    // Centred in the visible frame (bottom-left space, origin at the primary screen's bottom-left corner),
    // whose centre is a point of the display; the panel's size is the toolkit's.
    const Rect& frame = display.visibleFrame;
    const Rect primary = globalRect(primaryScreen_());
    // Flips y from bottom-up to top-down: with primary.maxY() 1080 and frame.midY() 600, the point
    // passed on has y 480.
    const QPointF centre = qtRootPointF({frame.midX(), primary.maxY() - frame.midY()});
    // From centre to top-left corner: a centre of (960, 480) puts the panel at (810, 426).
    panel_->move(static_cast<int>(std::lround(centre.x() - ProjectSwitchOverlayPanel::width / 2.0)),
                 static_cast<int>(std::lround(centre.y() - ProjectSwitchOverlayPanel::height / 2.0)));

    // A panel still on screen, for instance halfway through a fade-out, jumps to full opacity
    // instead of fading in from zero again.
    const bool fadeIn = animated && compositing_() && !panel_->isVisible();
    panel_->setWindowOpacity(fadeIn ? 0.0 : 1.0);
    panel_->show();
    panel_->raise();
    if (fadeIn) animateOpacity(1.0, 120, {});
}

void ProjectSwitchOverlayPanelSurface::hide(bool animated) {
    if (animation_) animation_->stop();
    if (!animated || !compositing_() || !panel_->isVisible()) {
        panel_->hide();
        panel_->setWindowOpacity(1.0);
        return;
    }
    const std::uint64_t shown = generation_;
    animateOpacity(0.0, 150, [this, shown] {
        if (generation_ != shown) return;  // a show came in between
        panel_->hide();
        panel_->setWindowOpacity(1.0);
    });
}

// Starts from the present opacity, so a hide that interrupts a fade-in at about 0.4 goes on from
// there without a jump.
void ProjectSwitchOverlayPanelSurface::animateOpacity(double to, int milliseconds,
                                                      std::function<void()> finished) {
    auto* animation = new QPropertyAnimation(panel_.get(), "windowOpacity");
    animation->setDuration(milliseconds);
    animation->setStartValue(panel_->windowOpacity());
    animation->setEndValue(to);
    if (finished)
        QObject::connect(animation, &QPropertyAnimation::finished, panel_.get(), std::move(finished));
    // DeleteWhenStopped destroys the animation; the QPointer then reads null, which the checks in
    // show and hide rely on.
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quorvane
