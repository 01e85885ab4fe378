#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "model/VirtualProject.h"
#include "ui/board/WindowCardWidget.h"

namespace quorvane {

class WindowCardList;

// The miniature of a tile's windows across the displays; none: an empty area of the miniature's height.
using TileMiniature = std::function<QWidget*(ProjectBoardView&, const VirtualProject&)>;

// A tile's header: the active mark, the project's symbol in its colour, its name and its shortcut; a
// click switches to the project.
class ProjectTileHeader final : public QAbstractButton {
public:
    ProjectTileHeader(ProjectBoardView& board, VirtualProject project, QWidget* parent = nullptr);
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectBoardView& board_;
    VirtualProject project_;
};

// One project of the board's strip: its header, its miniature and, unless the board only places a
// window, its window cards. Draws itself as a drop target while a dragged window hovers over it.
class ProjectTileWidget final : public QWidget {
public:
    ProjectTileWidget(ProjectBoardView& board, VirtualProject project, TileMiniature miniature,
                      WindowActionsContent actionsContent, QWidget* parent = nullptr);

    ProjectTileHeader* header() const { return header_; }
    WindowCardList* cards() const { return cards_; }
    // Set by the drag-and-drop code while a dragged window hovers over the tile.
    void setDropTarget(bool dropTarget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    bool isActive() const;

    ProjectBoardView& board_;
    VirtualProject project_;
    ProjectTileHeader* header_ = nullptr;
    QWidget* miniature_ = nullptr;
    WindowCardList* cards_ = nullptr;
    bool dropTarget_ = false;
};

}  // namespace quorvane
