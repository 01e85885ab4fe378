/*
 * Draws a layout preset as a small picture in one ink. The elements from the preset geometry are
 * painted in order onto a transparent image, so an erase affects what came before it and not what
 * follows. The widget keeps preset, size and ink, and renders a new image at each paint.
 */
#include "ui/board/LayoutPresetIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/models/LayoutPresetIconGeometry.h"

namespace quorvane {
namespace {

QRectF toQt(const Rect& rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

// One radius serves both axes, in the same points as the rectangle.
QPainterPath roundedRect(const LayoutPresetIconElement& element) {
    QPainterPath path;
    path.addRoundedRect(toQt(element.rect), element.cornerRadius, element.cornerRadius);
    return path;
}

}  // namespace

QImage layoutPresetIconImage(LayoutPreset preset, double size, const QColor& ink, double devicePixelRatio) {
    // Rounded up so that no part of a pixel is lost: 18 points at a ratio of 1.25 are 22.5 pixels,
    // so the side is 23.
    const int side = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const LayoutPresetIconElement& element : layoutPresetIconElements(preset, size)) {
        using Kind = LayoutPresetIconElement::Kind;
        switch (element.kind) {
            case Kind::stroke: {
                QPen pen(ink, element.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                pen.setMiterLimit(10);
                painter.strokePath(roundedRect(element), pen);
                break;
            }
            case Kind::fill:
                painter.fillPath(roundedRect(element), ink);
                break;
            case Kind::erase:
                // Clears the icon's own layer only, so what lies behind the icon shows through.
                painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                // Only the alpha of the colour counts in this mode; opaque white removes the ink
                // entirely.
                painter.fillPath(roundedRect(element), Qt::white);
                // Without this reset the elements after an erase would remove ink too.
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                break;
            case Kind::dot: {
                // For a dot the rectangle's origin is the centre, not a corner.
                const QPointF centre = toQt(element.rect).topLeft();
                painter.setPen(QPen(ink, element.lineWidth, Qt::SolidLine, Qt::RoundCap));
                // The line is a hundredth of its width long, so the round caps make it a disc:
                // width 2 gives a line of 0.02 and a dot about 2 across.
                painter.drawLine(centre - QPointF(0.005 * element.lineWidth, 0),
                                 centre + QPointF(0.005 * element.lineWidth, 0));
                break;
            }
        }
    }
    return image;
}

LayoutPresetIcon::LayoutPresetIcon(LayoutPreset preset, double size, QColor ink, QWidget* parent)
    : QWidget(parent), preset_(preset), size_(size), ink_(std::move(ink)) {
    // Clicks go through to the control around the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void LayoutPresetIcon::setPreset(LayoutPreset preset) {
    if (preset_ == preset) return;
    preset_ = preset;
    update();
}

void LayoutPresetIcon::setInk(QColor ink) {
    if (ink_ == ink) return;
    ink_ = std::move(ink);
    update();
}

QSize LayoutPresetIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    // A size of 17.5 gives a widget of 18, and paintEvent() then shifts the picture by 0.25 to
    // centre it.
    return {side, side};
}

void LayoutPresetIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The ratio is read at each paint, so the icon stays sharp after a move to a screen with
    // another scale.
    const QImage image = layoutPresetIconImage(preset_, size_, ink_, devicePixelRatioF());
    painter.drawImage(QPointF((width() - size_) / 2, (height() - size_) / 2), image);
}

}  // namespace quorvane
