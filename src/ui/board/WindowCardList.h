#pragma once

#include <QScrollArea>
#include <array>
#include <functional>
#include <vector>

#include "ui/board/WindowCardWidget.h"

class QVBoxLayout;

namespace quorvane {

// A vertical list of window cards without scroll bars; follows the board, rebuilding its cards only when
// the listed windows change and otherwise refreshing them. Where rows lie beyond an edge, that edge fades
// the rows under it into the board, so a row cut there reads as more to scroll to.
class WindowCardList final : public QScrollArea {
public:
    using Windows = std::function<std::vector<WindowDescriptor>()>;

    WindowCardList(ProjectBoardView& board, Windows windows, std::function<bool()> isCurrent,
                   WindowActionsContent actionsContent, QWidget* parent = nullptr);

    std::vector<WindowCardWidget*> cards() const { return cards_; }
    // Shows `footer` below the cards, inside the list.
    void setFooter(QWidget* footer);
    void sync();
    // The fades over the top and bottom edges; each shows only while rows lie beyond it.
    QWidget* topEdge() const { return edges_[0]; }
    QWidget* bottomEdge() const { return edges_[1]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeEdges();

    ProjectBoardView& board_;
    Windows windows_;
    // Whether the cards show their windows' live state (the Unassigned column, the active project).
    std::function<bool()> isCurrent_;
    bool builtCurrent_ = false;
    WindowActionsContent actionsContent_;
    QVBoxLayout* column_ = nullptr;
    std::vector<WindowCardWidget*> cards_;
    std::array<QWidget*, 2> edges_{};
};

}  // namespace quorvane
