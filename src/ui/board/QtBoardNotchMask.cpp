/*
 * Clips the panel window to a notch outline and animates that outline. reveal() and retract() each
 * stop the running animation, apply a starting outline and then let a QVariantAnimation feed
 * elapsed seconds to a path function. Its result goes through apply(), which both records the
 * outline and sets the mask. clear() undoes the mask, gradient and opacity together.
 */
#include "ui/board/QtBoardNotchMask.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

namespace quorvane {
namespace {

QPointF qtPoint(Point p) {
    return {p.x, p.y};
}

// The black that joins the panel's top to the display's top centre; takes no input.
class NotchGradient final : public QWidget {
public:
    NotchGradient(QWidget& panel, double solidDepth, double clearDepth)
        : QWidget(&panel), solid_(solidDepth), clear_(clearDepth) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Sized once from the panel's current width; the depth is rounded up so that the last
        // partial row is covered.
        setGeometry(0, 0, panel.width(), static_cast<int>(std::ceil(clear_)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, clear_);
        gradient.setColorAt(0, Qt::black);
        // Gradient stops are fractions of the full depth: solid 30 of clear 120 stays black down
        // to 0.25, then fades. This needs a clear depth above zero and a solid depth no greater
        // than it.
        gradient.setColorAt(solid_ / clear_, Qt::black);
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
    }

private:
    double solid_;
    double clear_;
};

}  // namespace

// Each kind reads a fixed number of points: one for move and line, two for quad, three for cubic.
// The end point comes last, after the control points.
QPainterPath qtBoardPath(const BoardPath& path) {
    QPainterPath out;
    for (const BoardPathElement& e : path) {
        switch (e.kind) {
            case BoardPathElement::Kind::move:
                out.moveTo(qtPoint(e.points[0]));
                break;
            case BoardPathElement::Kind::line:
                out.lineTo(qtPoint(e.points[0]));
                break;
            case BoardPathElement::Kind::quad:
                out.quadTo(qtPoint(e.points[0]), qtPoint(e.points[1]));
                break;
            case BoardPathElement::Kind::cubic:
                out.cubicTo(qtPoint(e.points[0]), qtPoint(e.points[1]), qtPoint(e.points[2]));
                break;
            case BoardPathElement::Kind::close:
                out.closeSubpath();
                break;
        }
    }
    return out;
}

QtBoardNotchMask::~QtBoardNotchMask() {
    // The animation belongs to the panel and its callback uses this object, so it must not tick
    // after this object is gone.
    stopAnimation();
}

void QtBoardNotchMask::stopAnimation() {
    if (animation_) {
        // Stopped first because deleteLater() waits for the event loop, and ticks could still
        // arrive until then.
        animation_->stop();
        animation_->deleteLater();
    }
    animation_ = nullptr;
}

void QtBoardNotchMask::apply(const BoardPath& path) {
    onScreen_ = path;
    // Curves are flattened and rounded to whole pixels, so a very thin outline can end up as an
    // empty region.
    QRegion region(qtBoardPath(path).toFillPolygon().toPolygon());
    // An empty mask would show the whole window: keep one point at the top centre instead.
    if (region.isEmpty()) region = QRegion(panel_.width() / 2, 0, 1, 1);
    panel_.setMask(region);
}

void QtBoardNotchMask::reveal(const BoardNotchShape& shape, bool animated) {
    stopAnimation();
    shape_ = shape;
    delete gradient_;
    gradient_ = new NotchGradient(panel_, shape.gradientSolidDepth, shape.gradientClearDepth);
    // A child created under an already visible parent stays hidden until shown; raise() puts it
    // above the panel's content.
    gradient_->show();
    gradient_->raise();
    panel_.setWindowOpacity(1);
    if (!animated) {
        apply(shape.panel);
        return;
    }
    // Applied before the first tick, so the full outline does not flash up.
    apply(shape.collapsed);
    animation_ = new QVariantAnimation(&panel_);
    animation_->setStartValue(0.0);
    // The end value is in seconds and the duration in milliseconds; with the default linear
    // easing, the value is the elapsed time, 0.28 halfway through 0.56 s.
    animation_->setEndValue(BoardNotchShape::revealSeconds);
    animation_->setDuration(static_cast<int>(BoardNotchShape::revealSeconds * 1000));
    QObject::connect(animation_, &QVariantAnimation::valueChanged, &panel_, [this](const QVariant& value) {
        if (shape_) apply(boardNotchRevealPath(*shape_, value.toDouble()));
    });
    animation_->start();
}

void QtBoardNotchMask::showRevealAt(double seconds) {
    stopAnimation();
    // Without a shape from an earlier reveal(), the mask stays as it is.
    if (shape_) apply(boardNotchRevealPath(*shape_, seconds));
}

void QtBoardNotchMask::retract(const BoardNotchRetract& retract) {
    stopAnimation();
    apply(retract.start);
    animation_ = new QVariantAnimation(&panel_);
    animation_->setStartValue(0.0);
    animation_->setEndValue(BoardNotchRetract::seconds);
    animation_->setDuration(static_cast<int>(BoardNotchRetract::seconds * 1000));
    QObject::connect(animation_, &QVariantAnimation::valueChanged, &panel_,
                     [this, retract](const QVariant& value) {
                         const BoardNotchFrame frame = boardNotchRetractFrame(retract, value.toDouble());
                         apply(frame.path);
                         panel_.setWindowOpacity(frame.opacity);
                     });
    animation_->start();
}

void QtBoardNotchMask::clear() {
    // Must come before the mask is removed, or a later tick would put one back.
    stopAnimation();
    shape_.reset();
    onScreen_.reset();
    delete gradient_;
    gradient_ = nullptr;
    panel_.clearMask();
    panel_.setWindowOpacity(1);
}

}  // namespace quorvane
