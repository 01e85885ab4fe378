#pragma once

#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>

#include "shortcuts/ProjectSwitchOverlayCollaborators.h"

class QPropertyAnimation;

namespace quorvane {

class ProjectSwitchOverlayPanel;

// Shows the switch overlay's panel: centred in the display's visible frame, raised at every show, fading
// in (0.12 s) and out (0.15 s) only where a compositing manager draws translucency. `generation` keeps
// a fade-out that ends after a newer show from taking the panel away. Main thread only.
class ProjectSwitchOverlayPanelSurface final : public ProjectSwitchOverlaySurface {
public:
    // `compositing` says whether translucency and fades are drawn; `primaryScreen` gives the primary
    // screen's rectangle in root coordinates (displays are placed relative to it).
    ProjectSwitchOverlayPanelSurface(std::function<bool()> compositing, std::function<QRect()> primaryScreen);
    ~ProjectSwitchOverlayPanelSurface() override;

    void show(const VirtualProject& project, const DisplayDescriptor& display, bool animated) override;
    void hide(bool animated) override;

    ProjectSwitchOverlayPanel& panel() { return *panel_; }
    std::uint64_t generation() const { return generation_; }

private:
    void animateOpacity(double to, int milliseconds, std::function<void()> finished);

    std::function<bool()> compositing_;
    std::function<QRect()> primaryScreen_;
    std::unique_ptr<ProjectSwitchOverlayPanel> panel_;
    QPointer<QPropertyAnimation> animation_;
    std::uint64_t generation_ = 0;
};

}  // namespace quorvane
