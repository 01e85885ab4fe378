/*
 * Paints a miniature desktop that changes between two sample projects. One number, blend_, drives
 * the picture: 0 is the first set, 1 the second, and values between are a mixture. setAlternate()
 * either jumps blend_ to its new end or starts the animation, whose ticks write blend_ and ask for
 * a repaint. paintEvent() derives the name, tile colours and symbols from blend_ and hands the
 * three windows to paintTile().
 */
#include "ui/onboarding/OnboardingWorkspacePreview.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <array>
#include <cmath>

#include "ui/board/QtBoardDesign.h"
#include "ui/models/OnboardingPages.h"

namespace quorvane {
namespace {

// Glyphs the shared symbol table lacks, drawn here on the same 16-point grid.
enum class Glyph { graduationcap, book, textAlignLeft, musicNote, compass, sun };

// One sample window's look. Tiles at the same position in the two sets are blended with one
// another, so their order in the table matters.
struct Tile {
    QColor colour;
    Glyph glyph;
};

// Large, upper small, lower small; "School" then "Personal".
const std::array<std::array<Tile, 3>, 2>& sampleTiles() {
    // Built on the first call and shared from then on, so the returned reference stays valid.
    static const std::array<std::array<Tile, 3>, 2> tiles{{
        {{{QColor(0, 122, 255), Glyph::graduationcap},
          {QColor(175, 82, 222), Glyph::textAlignLeft},
          {QColor(50, 173, 230), Glyph::compass}}},
        {{{QColor(255, 149, 0), Glyph::book},
          {QColor(255, 45, 85), Glyph::musicNote},
          {QColor(255, 204, 0), Glyph::sun}}},
    }};
    return tiles;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Linear blend per RGB channel, with t from 0 to 1. The result is opaque whatever alpha the inputs
// had. A channel going from 0 to 255 is about 128 at t = 0.5.
QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// Four of the six glyphs go to the shared board symbols; textAlignLeft and compass leave the
// switch and are drawn by hand below.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour) {
    switch (glyph) {
        case Glyph::graduationcap:
            return paintBoardSymbol(painter, BoardSymbol::graduationcap, box, colour);
        case Glyph::book:
            return paintBoardSymbol(painter, BoardSymbol::book, box, colour);
        case Glyph::musicNote:
            return paintBoardSymbol(painter, BoardSymbol::musicNote, box, colour);
        case Glyph::sun:
            return paintBoardSymbol(painter, BoardSymbol::sunMax, box, colour);
        case Glyph::textAlignLeft:
        case Glyph::compass:
            break;
    }
    // Maps the 16 by 16 grid onto the box, so the pen scales too: 1.4 units in a 15 pixel box come
    // out about 1.3 pixels wide. save() and restore() keep this transform from shifting whatever
    // the caller draws next.
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 16, box.height() / 16);
    QPen pen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (glyph == Glyph::textAlignLeft) {
        const std::array<double, 4> lengths{12, 8, 12, 6};
        // Rows land at y = 3.5, 6.5, 9.5 and 12.5, which centres the block on the grid's middle,
        // 8.
        for (std::size_t line = 0; line < lengths.size(); ++line) {
            const double y = 3.5 + 3 * static_cast<double>(line);
            painter.drawLine(QPointF(2, y), QPointF(2 + lengths[line], y));
        }
    } else {
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // The four points mirror each other through the centre (8, 8), so a moved point needs its
        // opposite moved too.
        QPainterPath needle;
        needle.moveTo(10.8, 5.2);
        needle.lineTo(9, 9);
        needle.lineTo(5.2, 10.8);
        needle.lineTo(7, 7);
        needle.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(needle);
    }
    painter.restore();
}

void paintTile(QPainter& painter, const QRectF& box, const Tile& from, const Tile& to, double t,
               double glyphSize) {
    const QColor colour = mix(from.colour, to.colour, t);
    QPainterPath shape;
    // The half-pixel inset puts the 1-wide outline on pixel centres, so straight edges stay sharp
    // and inside the box.
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(shape, withAlpha(colour, 0.2));
    painter.setPen(QPen(withAlpha(colour, 0.3), 1));
    painter.drawPath(shape);
    // The title bar's three dots.
    painter.setPen(Qt::NoPen);
    // The dots begin 8, 14 and 20 in from the left and end 11 down, leaving 8 before the body
    // starts at 19.
    painter.setBrush(withAlpha(Qt::white, 0.3));
    for (int dot = 0; dot < 3; ++dot)
        painter.drawEllipse(QRectF(box.left() + 8 + dot * 6, box.top() + 8, 3, 3));
    // The symbol, centred below the bar; the old one fades out as the new one fades in.
    const QRectF body = box.adjusted(0, 19, 0, 0);
    const QRectF glyphBox(body.center().x() - glyphSize / 2, body.center().y() - glyphSize / 2, glyphSize,
                          glyphSize);
    // The two opacities add up to 0.85: at t = 0.25 they are 0.6375 and 0.2125. At either end the
    // glyph that would be invisible is skipped.
    if (t < 1) paintGlyph(painter, from.glyph, glyphBox, withAlpha(Qt::white, 0.85 * (1 - t)));
    if (t > 0) paintGlyph(painter, to.glyph, glyphBox, withAlpha(Qt::white, 0.85 * t));
}

}  // namespace

OnboardingWorkspacePreview::OnboardingWorkspacePreview(QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(190);
    animation_->setDuration(200);
    // This curve never overshoots its end values, which keeps blend_ within the 0 to 1 that mix()
    // and withAlpha() need.
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        blend_ = value.toDouble();
        update();
    });
}

// Asking again for the current side returns early and leaves a running flip to finish.
void OnboardingWorkspacePreview::setAlternate(bool alternate, bool reduceMotion) {
    if (alternate == alternate_) return;
    alternate_ = alternate;
    // Stopped before blend_ is touched; otherwise a running flip would overwrite the value set
    // under reduced motion on its next tick.
    animation_->stop();
    const double target = alternate ? 1.0 : 0.0;
    if (reduceMotion) {
        blend_ = target;
        update();
        return;
    }
    // Starts from what is on screen, not from the far end, so reversing a flip at 0.3 runs from
    // 0.3 back to 0 without a jump. The shorter way still takes the full duration.
    animation_->setStartValue(blend_);
    animation_->setEndValue(target);
    animation_->start();
}

void OnboardingWorkspacePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 18, 18);
    painter.fillPath(outline, withAlpha(Qt::white, 0.04));
    painter.setPen(QPen(withAlpha(Qt::white, 0.12), 1));
    painter.drawPath(outline);

    const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
    // The mock tray item: icon and project name, the names cross-fading.
    const QRectF strip(inner.left(), inner.top(), inner.width(), 28);
    QPainterPath stripShape;
    stripShape.addRoundedRect(strip, 8, 8);
    painter.fillPath(stripShape, withAlpha(Qt::white, 0.08));
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const auto nameAt = [](double t) {
        return t < 0.5 ? onboarding::sampleProjectNames[0] : onboarding::sampleProjectNames[1];
    };
    // The name changes at 0.5, exactly where the text opacity below reaches 0, so the swap of
    // words is not seen. At 0.25 that opacity is 0.8 * 0.5 = 0.4.
    const QString name = QString::fromUtf8(nameAt(blend_).data(), static_cast<int>(nameAt(blend_).size()));
    // Icon, gap and name are centred as one group: a name 40 wide gives 62, starting 31 left of
    // the middle.
    const double contentWidth = 16 + 6 + metrics.horizontalAdvance(name);
    const double left = strip.center().x() - contentWidth / 2;
    paintBoardSymbol(painter, BoardSymbol::squareGrid, QRectF(left, strip.center().y() - 8, 16, 16),
                     withAlpha(Qt::white, 0.8));
    // Fades out towards the middle of a flip and back in with the other name.
    painter.setPen(withAlpha(Qt::white, 0.8 * std::abs(1 - 2 * blend_)));
    // The rectangle is 22 wider than the measured name, which leaves room for rounding in the text
    // metrics.
    painter.drawText(QRectF(left + 22, strip.top(), contentWidth, strip.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, name);

    // The desktop: a large tile and a column of two small ones, 9 apart.
    const QRectF desktop(inner.left(), strip.bottom() + 12, inner.width(),
                         inner.bottom() - strip.bottom() - 12);
    const double column = 83;
    // The large tile takes what the fixed column leaves. At 234 by 190 the desktop is 210 by 126,
    // so the large tile is 118 wide and the small ones are 58.5 high.
    const QRectF large(desktop.left(), desktop.top(), desktop.width() - column - 9, desktop.height());
    const double smallHeight = (desktop.height() - 9) / 2;
    const QRectF upper(large.right() + 9, desktop.top(), column, smallHeight);
    const QRectF lower(large.right() + 9, upper.bottom() + 9, column, smallHeight);
    const auto& from = sampleTiles()[0];
    const auto& to = sampleTiles()[1];
    paintTile(painter, large, from[0], to[0], blend_, 26);
    paintTile(painter, upper, from[1], to[1], blend_, 15);
    paintTile(painter, lower, from[2], to[2], blend_, 15);
}

}  // namespace quorvane
