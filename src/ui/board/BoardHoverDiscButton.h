#pragma once

#include <QToolButton>

namespace quorvane {

class ProjectBoardView;
class QtBoardTween;

// A control of a window row: its icon centred over a 24-point disc of the primary colour that comes
// while the control is hovered and enabled, and goes again, with the board's hover response.
class BoardHoverDiscButton final : public QToolButton {
public:
    explicit BoardHoverDiscButton(ProjectBoardView& board, QWidget* parent = nullptr);

    // 0 no disc, 1 the full disc (tests).
    const QtBoardTween& disc() const { return *disc_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followDisc();

    ProjectBoardView& board_;
    bool underPointer_ = false;
    QtBoardTween* disc_ = nullptr;
};

}  // namespace quorvane
