/*
 * Paints the card that follows a window row while it is dragged. A refresh takes the dragged
 * window from the drag model, stores its title and icon, and moves the card to the drag point;
 * painting then uses only the stored values and the current appearance. Without a dragged window
 * the card hides.
 */
#include "ui/board/BoardDragPreviewCard.h"

#include <QPainter>

#include "ui/board/BoardApplicationIcons.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

// Room around the card for its shadow.
constexpr int shadowRadius = 5;
constexpr double previewCardCornerRadius = 8;

}  // namespace

BoardDragPreviewCard::BoardDragPreviewCard(ProjectBoardView& board, const BoardDragAndDrop& drops,
                                           QWidget* boardRoot)
    : QWidget(boardRoot), board_(board), drops_(drops) {
    // Pointer events must reach the widgets under the card, as it lies right beneath the pointer
    // during the drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void BoardDragPreviewCard::refresh() {
    const auto window = drops_.dragPreviewWindow();
    if (!window) return hide();
    title_ = QString::fromStdString(window->displayTitle());
    icon_ = boardApplicationIcon(window->bundleIdentifier, window->processIdentifier, iconSide,
                                 board_.isDarkAppearance());
    const int height = iconSide + 2 * padding;
    const Point centre = board_.state().dragPoint;
    // The card is 36 high, two paddings of 9 around an icon of 18. A drag point of (200, 100)
    // gives a left edge of 112 - 5 = 107, a top of 82 - 5 = 77 and a size of 185 by 46, shadow
    // included.
    setGeometry(static_cast<int>(centre.x - cardWidth / 2.0) - shadowRadius,
                static_cast<int>(centre.y - height / 2.0) - shadowRadius, cardWidth + 2 * shadowRadius,
                height + 2 * shadowRadius);
    raise();
    show();
    update();
}

void BoardDragPreviewCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = board_.isDarkAppearance();
    const QRectF card(shadowRadius, shadowRadius, cardWidth, iconSide + 2 * padding);
    // A soft black shadow at 0.33 without offset, drawn as rings fading outwards.
    painter.setPen(Qt::NoPen);
    // Each ring is a filled shape of alpha 14, and they overlap: just outside the card all five
    // add up, at the outer rim only one remains.
    for (int ring = shadowRadius; ring > 0; --ring) {
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.33 / (shadowRadius + 1))));
        painter.drawRoundedRect(card.adjusted(-ring, -ring, ring, ring), previewCardCornerRadius + ring,
                                previewCardCornerRadius + ring);
    }
    painter.setBrush(qtColor(boardColor(BoardPaletteRole::windowBackground, dark).opacity(0.94)));
    const double white = dark ? 1.0 : 0.15;
    painter.setPen(QPen(qtColor(BoardColor{white, white, white, 0.95}), 1));
    // The half-point inset centres the one-point outline inside the card's edge, which keeps it
    // sharp.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), previewCardCornerRadius,
                            previewCardCornerRadius);

    const QRectF icon(card.left() + padding, card.top() + padding, iconSide, iconSide);
    icon_.paint(&painter, icon.toRect());
    // With the icon ending at 32 the text runs from 39 to 171, so titles wider than 132 are
    // elided.
    const double left = icon.right() + 7;
    const QRectF text(left, card.top(), card.right() - padding - left, card.height());
    painter.setFont(qtFont(boardFont(BoardTextStyle::callout)));
    painter.setPen(qtColor(boardColor(BoardPaletteRole::primary, dark)));
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(title_, Qt::ElideRight, static_cast<int>(text.width())));
}

}  // namespace quorvane
