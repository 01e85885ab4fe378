/*
 * Paints a background image and a stack of rounded layer images into a frameless top-level window,
 * placing moving layers by the clock instead of counting frames. The area and background are set
 * first, layers are added, and a motion is then attached to a layer by its position in the order
 * of adding. Timer ticks request paints, and paintEvent works out each position from the current
 * uptime, so a late frame lands where it should instead of slowing the motion.
 */
#include "ui/SnapshotCanvasWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <cstring>
#include <utility>

#include "async/Clocks.h"
#include "ui/QtDesktopCoordinates.h"

namespace quorvane {
namespace {

constexpr double kLayerCornerRadius = 10;
constexpr int kFrameIntervalMs = 16;

QRectF toQRect(const Rect& rect) {
    return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

}  // namespace

// The size check keeps the row copies inside the pixel vector: a 3 by 2 image needs exactly 6
// pixels, and row 1 then copies 12 bytes starting at pixel 3. Anything inconsistent or empty gives
// a null QImage, which paintEvent treats as no image.
QImage toQImage(const WindowImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return QImage();
    QImage copy(image.width, image.height, QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < image.height; ++row) {
        std::memcpy(copy.scanLine(row), image.pixels.data() + static_cast<std::size_t>(row) * image.width,
                    static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
    }
    return copy;
}

SnapshotCanvasWidget::SnapshotCanvasWidget(const ClockReading& clock)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus),
      clock_(clock) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not clear the window before a paint with this attribute, so paintEvent must cover
    // the whole rectangle itself, even when there is no background image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    frameTimer_.setInterval(kFrameIntervalMs);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { tick(); });
}

double SnapshotCanvasWidget::now() const {
    return secondsOf(clock_.uptime().time_since_epoch());
}

void SnapshotCanvasWidget::setArea(const Rect& area) {
    // The layers' frames are X pixels of the area; the painter takes them to the toolkit's units.
    pixelRatio_ = qtPixelRatioAt({area.midX(), area.midY()});
    setGeometry(qtRootRect(area));
}

void SnapshotCanvasWidget::setBackground(std::shared_ptr<const WindowImage> image) {
    background_ = image ? toQImage(*image) : QImage();
}

void SnapshotCanvasWidget::addLayer(std::shared_ptr<const WindowImage> image, const Rect& frame) {
    layers_.push_back({image ? toQImage(*image) : QImage(), frame, std::nullopt});
}

// An index past the last layer is ignored. The motion stays on the layer after it ends, so later
// paints keep asking it for the frame.
void SnapshotCanvasWidget::setMotion(std::size_t index, const SnapshotMotion& motion) {
    if (index >= layers_.size()) return;
    layers_[index].motion = motion;
    layers_[index].frame = motion.to;
    // The timer may already run for another layer; starting it again would restart its interval
    // and delay that layer's next frame.
    if (!frameTimer_.isActive()) frameTimer_.start();
    update();
}

void SnapshotCanvasWidget::mapAndPaint(std::function<void()> painted) {
    // Stored before showing, because a paint can happen inside the calls below and paintEvent is
    // what takes the callback. If the window is not exposed yet, the callback waits for a later
    // paint.
    painted_ = std::move(painted);
    QWidget::show();
    raise();
    // Painted at once, before any window is moved underneath.
    repaint();
}

void SnapshotCanvasWidget::discard() {
    frameTimer_.stop();
    // A callback that has not run by now is dropped, so a late paint cannot report a canvas that
    // is gone.
    painted_ = nullptr;
    hide();
    layers_.clear();
    background_ = QImage();
}

std::vector<Rect> SnapshotCanvasWidget::layerFramesAt(double time) const {
    std::vector<Rect> frames;
    for (const Layer& layer : layers_)
        frames.push_back(layer.motion ? layer.motion->frameAt(time) : layer.frame);
    return frames;
}

void SnapshotCanvasWidget::tick() {
    const double time = now();
    bool moving = false;
    for (const Layer& layer : layers_) moving = moving || (layer.motion && !layer.motion->isFinished(time));
    // Requested even when nothing moves any more: if a motion ends between two ticks, this last
    // paint puts the layer at its end before the timer stops.
    update();
    if (!moving) frameTimer_.stop();
}

void SnapshotCanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (background_.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
    } else {
        painter.drawImage(QRectF(rect()), background_);
    }
    // Scaled after the background, which is drawn in widget units, while layer frames are in X
    // pixels. At a ratio of 2, x = 200 lands at unit 100, and the corner radius of 20 pixels comes
    // out as 10 units.
    painter.scale(1 / pixelRatio_, 1 / pixelRatio_);
    const std::vector<Rect> frames = layerFramesAt(now());
    for (std::size_t index = 0; index < layers_.size(); ++index) {
        const QRectF target = toQRect(frames[index]);
        QPainterPath clip;
        clip.addRoundedRect(target, kLayerCornerRadius * pixelRatio_, kLayerCornerRadius * pixelRatio_);
        painter.save();
        painter.setClipPath(clip);
        if (!layers_[index].image.isNull()) painter.drawImage(target, layers_[index].image);
        painter.restore();
    }
    painter.end();
    // Qt paints a top-level only once the server has exposed it, so this paint is on its way to the screen.
    const QWindow* window = windowHandle();
    // The member is emptied before the call, so the callback runs once even if it causes another
    // paint.
    if (painted_ && window != nullptr && window->isExposed()) std::exchange(painted_, nullptr)();
}

}  // namespace quorvane
