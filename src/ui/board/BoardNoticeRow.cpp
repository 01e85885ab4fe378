/*
 * Lays out one board notice as a row of icon, two stacked texts, action button and dismiss button,
 * over a rounded translucent background. The constructor builds everything from the notice and the
 * style, and the buttons only forward clicks to the callbacks given. The style has no setter, so a
 * change of appearance or of reduced motion needs a new row. Painting draws just the background
 * and border; the child widgets draw themselves above it.
 */
#include "ui/board/BoardNoticeRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/LiteralText.h"
#include "ui/board/BoardProminentButton.h"
#include "ui/board/BoardQtLook.h"
#include "ui/models/BoardNoticeRowLook.h"

namespace quorvane {
namespace {

QString noticeText(const std::string& text) {
    return QString::fromStdString(text);
}

QColor white(double alpha) {
    QColor colour(Qt::white);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// A label of at most two lines that wraps rather than widening the row.
QLabel* twoLineLabel(const std::string& text, int pixelSize, QFont::Weight weight, bool secondary) {
    auto* label = makeLiteralLabel(noticeText(text));
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // Two line spacings plus 2 pixels of slack: a spacing of 16 allows 16 * 2 + 2 = 34 pixels, and
    // further lines are cut off.
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
    // Ignored drops the text's own width from the layout, so a long title takes the space left
    // over instead of pushing the buttons out.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

BoardNoticeRow::BoardNoticeRow(BoardNotice notice, Style style, std::function<void()> action,
                               std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), notice_(std::move(notice)), style_(std::move(style)) {
    setAccessibleName(noticeText(notice_.accessibilityLabel()));

    auto* row = new QHBoxLayout(this);
    row->setSpacing(11);
    row->setContentsMargins(10, 8, 8, 8);

    icon_ = new QLabel;
    icon_->setFixedSize(32, 32);
    icon_->setAlignment(Qt::AlignCenter);
    // The symbol's name is kept as the object name; no picture is set here, and iconLabel() gives
    // access to the label.
    icon_->setObjectName(noticeText(notice_.symbol));
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(twoLineLabel(notice_.title, 13, QFont::DemiBold, false));
    texts->addWidget(twoLineLabel(notice_.detail, 11, QFont::Normal, true));
    // The stretch of 1 gives the texts all spare width, while the icon and buttons keep their own.
    row->addLayout(texts, 1);
    row->addSpacing(8);

    const BoardNoticeRowLook look = boardNoticeRowLook(style_.isDark);
    // The look for the current appearance decides between a black and a white label on the ink
    // fill.
    actionButton_ =
        new BoardProminentButton(noticeText(notice_.actionTitle), style_.ink,
                                 look.blackActionLabel ? Qt::black : Qt::white, style_.reduceMotion);
    actionButton_->setEnabled(notice_.canAct);
    actionButton_->setToolTip(literalToolTip(noticeText(notice_.actionHelp)));
    actionButton_->setAccessibleName(noticeText(notice_.actionTitle));
    // The callback moves into the connection, which ends with the row. An empty one makes the
    // click do nothing.
    QObject::connect(actionButton_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    row->addWidget(actionButton_, 0, Qt::AlignVCenter);

    auto* close = new QToolButton;
    close->setAutoRaise(true);
    close->setFixedSize(22, 22);
    close->setIcon(boardSymbolIcon("xmark", qtColor(boardColor(BoardPaletteRole::secondary, style_.isDark))));
    close->setIconSize(QSize(10, 10));
    close->setToolTip(noticeText(notice_.dismissHelp));
    close->setAccessibleName(noticeText(notice_.dismissHelp));
    QObject::connect(close, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
    dismissButton_ = close;
    row->addWidget(close, 0, Qt::AlignVCenter);
}

void BoardNoticeRow::paintEvent(QPaintEvent*) {
    const BoardNoticeRowLook look = boardNoticeRowLook(style_.isDark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel border inside the widget: at a width of 100 the path
    // runs from 0.5 to 99.5, so the stroke covers 0 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, white(look.fillWhiteOpacity));
    // The border lies inside the edge and takes no hits.
    painter.strokePath(shape, QPen(white(look.borderWhiteOpacity), 1));
}

}  // namespace quorvane
