#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/models/BoardWindowActions.h"

namespace quorvane {

// A selectable row of the window actions menu: an icon, the title and a check mark when selected. A
// selected row takes no clicks; a row that is neither selected nor enabled is drawn at 0.4.
class BoardWindowActionRow : public QAbstractButton {
public:
    BoardWindowActionRow(BoardWindowActions::Row row, QColor iconColour, std::function<void()> action,
                         QWidget* parent = nullptr);

    const BoardWindowActions::Row& row() const { return row_; }
    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    BoardWindowActions::Row row_;
    QColor iconColour_;
    bool hovered_ = false;
};

// The content of a window's actions popover: the window's header, then the "Project", "Display" and
// "Position in Layout" sections as the menu's value shows them. Rebuilt whenever that value changes.
class BoardWindowActionsView : public QWidget {
public:
    // `projectColour` gives the colour a destination's symbol is drawn in.
    BoardWindowActionsView(BoardWindowActions actions, QIcon applicationIcon,
                           std::function<QColor(ProjectColor)> projectColour, QWidget* parent = nullptr);

    const BoardWindowActions& actions() const { return actions_; }
    const std::vector<BoardWindowActionRow*>& projectRows() const { return projectRows_; }
    const std::vector<BoardWindowActionRow*>& displayRows() const { return displayRows_; }
    const std::vector<QAbstractButton*>& positionButtons() const { return positionButtons_; }
    BoardWindowActionRow* automaticOrderRow() const { return automaticOrderRow_; }

private:
    BoardWindowActions actions_;
    std::vector<BoardWindowActionRow*> projectRows_;
    std::vector<BoardWindowActionRow*> displayRows_;
    std::vector<QAbstractButton*> positionButtons_;
    BoardWindowActionRow* automaticOrderRow_ = nullptr;
};

}  // namespace quorvane
