#pragma once

#include <QToolButton>

namespace quorvane {

class ProjectBoardView;
class QtBoardTween;

// A control of a window row: its icon centred over a 24-point disc of the primary colour that comes
// while the control is hovered and enabled, and goes again, with the board's hover response. The row fades
// the whole control by its opacity, drawn here: a graphics effect on it would nest in the row's own one
// while the row is dragged, which the toolkit cannot paint.
class BoardHoverDiscButton final : public QToolButton {
public:
    explicit BoardHoverDiscButton(ProjectBoardView& board, QWidget* parent = nullptr);

    // 0 no disc, 1 the full disc (tests).
    const QtBoardTween& disc() const { return *disc_; }

    // 0 transparent (still taking its place and its clicks), 1 opaque.
    void setOpacity(double opacity);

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
    double opacity_ = 1;
};

}  // namespace quorvane
