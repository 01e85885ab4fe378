#pragma once

#include <QWidget>

#include "ui/board/WindowCardWidget.h"

class QPushButton;

namespace quorvane {

class WindowCardList;

// The column of windows that belong to no project, at the leading end of the strip ("unassigned").
class UnassignedColumnWidget final : public QWidget {
public:
    UnassignedColumnWidget(ProjectBoardView& board, WindowActionsContent actionsContent,
                           QWidget* parent = nullptr);
    WindowCardList* cards() const { return cards_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectBoardView& board_;
    WindowCardList* cards_ = nullptr;
};

// The row above the strip whose button counts the unassigned windows and scrolls the strip to them.
class UnassignedShortcutWidget final : public QWidget {
public:
    explicit UnassignedShortcutWidget(ProjectBoardView& board, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

private:
    void refresh();
    void scrollToColumn();

    ProjectBoardView& board_;
    QPushButton* button_ = nullptr;
};

}  // namespace quorvane
