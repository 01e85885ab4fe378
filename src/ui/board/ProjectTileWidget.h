#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "model/VirtualProject.h"
#include "ui/board/BoardButton.h"
#include "ui/board/WindowCardWidget.h"

namespace quorvane {

class BoardForgetAllButton;
class BoardSavedRecordList;
class BoardSavedRecordsModel;
class WindowCardList;

// The miniature of a tile's windows across the displays; none: an empty area of the miniature's height.
using TileMiniature = std::function<QWidget*(ProjectBoardView&, const VirtualProject&)>;

// A tile's header, a plain board button: the active mark, the project's symbol in its colour, its name
// and its shortcut; a click switches to the project.
class ProjectTileHeader final : public BoardButton {
public:
    ProjectTileHeader(ProjectBoardView& board, VirtualProject project, QWidget* parent = nullptr);
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRect& content) override;

private:
    ProjectBoardView& board_;
    VirtualProject project_;
};

// One project of the board's strip: its header, its miniature and, unless the board only places a
// window, its window cards followed by its saved-window rows, with the forget-all button above them. Draws
// itself as a drop target while a dragged window hovers over it.
class ProjectTileWidget final : public QWidget {
public:
    ProjectTileWidget(ProjectBoardView& board, VirtualProject project, TileMiniature miniature,
                      WindowActionsContent actionsContent, QWidget* parent = nullptr);
    ~ProjectTileWidget() override;

    ProjectTileHeader* header() const { return header_; }
    WindowCardList* cards() const { return cards_; }
    // The saved-window rows and the forget-all button; none on a placement-only board.
    BoardSavedRecordList* savedRecords() const { return savedRecords_; }
    BoardForgetAllButton* forgetAll() const { return forgetAll_; }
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
    std::unique_ptr<BoardSavedRecordsModel> savedRecordsModel_;
    BoardForgetAllButton* forgetAll_ = nullptr;
    BoardSavedRecordList* savedRecords_ = nullptr;
    bool dropTarget_ = false;
};

}  // namespace quorvane
