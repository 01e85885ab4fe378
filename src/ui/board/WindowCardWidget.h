#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "model/WindowDescriptor.h"

class QLabel;

namespace quorvane {

class BoardHoverDiscButton;
class BoardPointerSurface;
class QtBoardTween;
class ProjectBoardView;

// What a window's actions popover shows; none: the button only names the window as `actionsWindow`.
using WindowActionsContent = std::function<QWidget*(ProjectBoardView&, const WindowDescriptor&)>;

// One window on the board: a rounded card around the window's row (application icon, title, state
// symbol) and its actions button. A click, Return or Space focuses the window; hovering and keyboard
// focus are the board's `highlightedWindow` and `focusedCard`. Renders the card model; `refresh` reads
// it again.
class WindowCardWidget final : public QWidget {
public:
    WindowCardWidget(ProjectBoardView& board, WindowDescriptor window, bool isCurrent,
                     WindowActionsContent actionsContent, QWidget* parent = nullptr);
    ~WindowCardWidget() override;

    const WindowDescriptor& window() const { return window_; }
    void setWindow(WindowDescriptor window) { window_ = std::move(window); }
    void refresh();

    BoardHoverDiscButton* actionsButton() const { return actionsButton_; }
    // Where the highlight, keyboard-focus and actions-button animations are heading (tests).
    std::array<double, 3> animationTargets() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool focusable() const;
    void focusWindow();
    void hover(bool entered);
    void showActions();
    void syncPopover();

    ProjectBoardView& board_;
    WindowDescriptor window_;
    bool isCurrent_;
    WindowActionsContent actionsContent_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* symbol_ = nullptr;
    BoardHoverDiscButton* actionsButton_ = nullptr;
    QWidget* popover_ = nullptr;
    // 0 to 1: how far the card has moved into its highlighted and keyboard-focused looks, and the
    // actions button's opacity.
    QtBoardTween* highlight_ = nullptr;
    QtBoardTween* keyboardFocus_ = nullptr;
    QtBoardTween* actionsOpacity_ = nullptr;
    // Over the row: a click focuses the window, a drag carries it onto another tile or display.
    BoardPointerSurface* surface_ = nullptr;
};

}  // namespace quorvane
