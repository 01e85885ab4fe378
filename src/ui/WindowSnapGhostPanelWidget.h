#pragma once

#include <QWidget>
#include <functional>

#include "layout/WindowSnapPreviewSurface.h"

namespace quorvane {

class OverlayStacking;

// How ghosts are drawn: translucent fills need a compositing manager; without one a filled ghost would
// hide what it covers, so it is drawn as an outline only, with the wider contrast borders.
struct WindowSnapGhostLook {
    bool compositing = false;
    bool increasedContrast = false;
    bool dark = false;
};

// One ghost slot of a snap preview: a frameless overlay that the window manager does not manage, that
// never takes focus and lets clicks through, stacked directly above or below another window.
class WindowSnapGhostPanelWidget final : public QWidget, public WindowSnapGhostPanel {
public:
    WindowSnapGhostPanelWidget(OverlayStacking* stacking, std::function<WindowSnapGhostLook()> look);

    void setFrame(const Rect& frame) override;
    bool isHighlighted() const override { return highlighted_; }
    void setHighlighted(bool highlighted) override;
    void order(const WindowSnapGhostOrder& order) override;
    void orderOut() override { hide(); }

    // Border width and whether the ghost is filled, for the current look.
    int borderWidth() const;
    bool isFilled() const { return look_.compositing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshLook();

    OverlayStacking* stacking_;
    std::function<WindowSnapGhostLook()> readLook_;
    WindowSnapGhostLook look_;
    bool highlighted_ = true;
};

}  // namespace quorvane
