#pragma once

#include <QIcon>
#include <QWidget>

namespace quorvane {

class BoardDragAndDrop;
class ProjectBoardView;

// The floating card of a window row dragged inside the board: the window's application icon and title,
// centred on the drag point, above everything and deaf to the pointer. Hidden while no discovered window is
// dragged.
class BoardDragPreviewCard final : public QWidget {
public:
    static constexpr int cardWidth = 175;
    static constexpr int padding = 9;
    static constexpr int iconSide = 18;

    BoardDragPreviewCard(ProjectBoardView& board, const BoardDragAndDrop& drops, QWidget* boardRoot);

    // Follows the board's drag state.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectBoardView& board_;
    const BoardDragAndDrop& drops_;
    QString title_;
    QIcon icon_;
};

}  // namespace quorvane
