#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "windows/WindowSnapshotCanvasSession.h"

namespace quorvane {

class ClockReading;

// Shows a captured background stretched over a region of the screen and, above it, the captured window
// images gliding along their motions: a frameless overlay above ordinary windows that the window manager
// does not manage, that never takes focus and lets clicks through. Repaints every 16 ms while an image
// moves. Images are held in memory only.
class SnapshotCanvasWidget final : public QWidget, public WindowSnapshotCanvas {
public:
    // `clock` gives the uptime the motions are timed on.
    explicit SnapshotCanvasWidget(const ClockReading& clock);

    void setArea(const Rect& area) override;
    void setBackground(std::shared_ptr<const WindowImage> image) override;
    void addLayer(std::shared_ptr<const WindowImage> image, const Rect& frame) override;
    void setMotion(std::size_t index, const SnapshotMotion& motion) override;
    void mapAndPaint(std::function<void()> painted) override;
    void discard() override;

    // Where each layer is drawn at uptime `time` (area-relative).
    std::vector<Rect> layerFramesAt(double time) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layer {
        QImage image;
        Rect frame;
        std::optional<SnapshotMotion> motion;
    };

    double now() const;
    void tick();

    const ClockReading& clock_;
    QImage background_;
    // X pixels to one of the toolkit's units on the area's screen.
    double pixelRatio_ = 1;
    std::vector<Layer> layers_;
    QTimer frameTimer_;
    // Runs after the first paint of an exposed window.
    std::function<void()> painted_;
};

// A copy of a captured image as a Qt image.
QImage toQImage(const WindowImage& image);

}  // namespace quorvane
