#pragma once

#include <QScrollArea>
#include <functional>
#include <vector>

#include "ui/board/WindowCardWidget.h"

class QVBoxLayout;

namespace quorvane {

// A vertical list of window cards without scroll indicators; follows the board, rebuilding its cards only
// when the listed windows change and otherwise refreshing them.
class WindowCardList final : public QScrollArea {
public:
    using Windows = std::function<std::vector<WindowDescriptor>()>;

    WindowCardList(ProjectBoardView& board, Windows windows, std::function<bool()> isCurrent,
                   WindowActionsContent actionsContent, QWidget* parent = nullptr);

    std::vector<WindowCardWidget*> cards() const { return cards_; }
    // Shows `footer` below the cards, inside the list.
    void setFooter(QWidget* footer);
    void sync();

private:
    ProjectBoardView& board_;
    Windows windows_;
    // Whether the cards show their windows' live state (the Unassigned column, the active project).
    std::function<bool()> isCurrent_;
    bool builtCurrent_ = false;
    WindowActionsContent actionsContent_;
    QVBoxLayout* column_ = nullptr;
    std::vector<WindowCardWidget*> cards_;
};

}  // namespace quorvane
