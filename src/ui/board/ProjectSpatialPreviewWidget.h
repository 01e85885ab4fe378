#pragma once

#include <QWidget>
#include <optional>
#include <unordered_map>

#include "ui/board/QtBoardTween.h"

#include "ui/models/SpatialPreviewInteraction.h"

namespace quorvane {

// A project's miniature: draws its model's scene (display shapes, window tiles with their labels, drop
// and slot highlights, hints and the caption row) and forwards clicks, hover, the context menu, Escape
// and the 3-point drag of a window tile to it. Repaints once per turn of the event loop.
class ProjectSpatialPreviewWidget final : public QWidget {
public:
    ProjectSpatialPreviewWidget(Executor& main, QWidget* parent = nullptr);
    ~ProjectSpatialPreviewWidget() override;

    SpatialPreviewInteraction& interaction() { return interaction_; }
    void setAppearance(bool dark, bool reduceMotion);
    // The widget whose top-left corner is the board's origin; the canvas frame is measured against it.
    void setBoardRoot(QWidget* root);
    // Takes new inputs and repaints.
    void refresh();

    // A window tile's frame and highlight on their way (tests); none for a window without a tile.
    const QtTween<Rect>* tileFrame(const WindowIdentifier& window) const;
    const QtBoardTween* tileHighlight(const WindowIdentifier& window) const;

    static constexpr int captionHeight = 14;
    static constexpr double dragStartDistance = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Press {
        WindowDescriptor window;
        Point start;
        bool dragging = false;
    };

    // A tile's frame springs to its new place and its highlight comes and goes.
    struct TileMotion {
        QtTween<Rect>* frame = nullptr;
        QtBoardTween* highlight = nullptr;
    };

    void updateCanvasFrame();
    // Moves every tile's motion towards the scene of the current inputs.
    void followScene();
    std::optional<WindowDescriptor> windowAt(Point canvasPoint) const;
    Point canvasPoint(const QPointF& position) const { return {position.x(), position.y()}; }

    SpatialPreviewInteraction interaction_;
    QWidget* boardRoot_ = nullptr;
    bool dark_ = false;
    bool reduceMotion_ = false;
    std::optional<Press> press_;
    std::optional<WindowIdentifier> hovered_;
    std::unordered_map<WindowIdentifier, TileMotion> tiles_;
};

}  // namespace quorvane
