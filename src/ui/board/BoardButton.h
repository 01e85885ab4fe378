#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <optional>

#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardSymbol.h"

class QPainter;

namespace quorvane {

class ProjectBoardView;
class QtBoardTween;

// A board button: plain, bordered or toolbar look, with the hover and press response of the board's
// design (fill, scale, spring), dimmed while disabled unless the board keeps its controls' look. Shows
// a drawn symbol, a text, or both.
class BoardButton : public QAbstractButton {
public:
    BoardButton(ProjectBoardView* board, bool bordered, bool toolbar, QWidget* parent = nullptr);
    ~BoardButton() override;

    void setSymbol(std::optional<BoardSymbol> symbol);
    // A face drawn by its owner, shown at the icon size in place of an icon. Such faces are drawn anew as
    // they animate: painted straight from the pixmap, none of them stays in the pixmap cache that an
    // icon's painting fills.
    void setFace(QPixmap face);
    // The look of the button's state now (the animation moves towards it).
    BoardButtonLook look() const;
    // Icons inside read whether the button around them is hovered and enabled.
    bool labelHovered() const { return look().labelHovered; }
    // The fill's opacity and the scale as drawn now, on their way to the look (tests).
    const QtBoardTween& shownFill() const { return *fill_; }
    const QtBoardTween& shownScale() const { return *scale_; }

    QSize sizeHint() const override;

protected:
    // Draws the label into `content` (the button less its padding), over the background and under the
    // button's scale and opacity: the symbol, then the text.
    virtual void paintLabel(QPainter& painter, const QRect& content);
    ProjectBoardView* board() const { return board_; }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateTo(const BoardAnimation& animation);

    ProjectBoardView* board_;
    bool bordered_;
    bool toolbar_;
    bool hovering_ = false;
    std::optional<BoardSymbol> symbol_;
    QPixmap face_;
    // What is drawn now, on its way to the look of the button's state.
    QtBoardTween* fill_ = nullptr;
    QtBoardTween* scale_ = nullptr;
    QtBoardTween* opacity_ = nullptr;
};

}  // namespace quorvane
