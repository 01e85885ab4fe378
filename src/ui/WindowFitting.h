#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

class QScrollArea;
class QWidget;

namespace quorvane {

// Where a window of `size` (its client area, at least `minimum`) goes so that its frame, `margins` around
// it, lies inside `workArea`: as small as needed down to `minimum`, at `position` when one is given (the
// client's top-left) and moved only as far as it must, else centred. Where its minimum does not fit, the
// frame starts at the area's left or top edge.
QRect fittedClientRect(QSize size, QSize minimum, std::optional<QPoint> position, QMargins margins,
                       const QRect& workArea);

// A frameless scroll area around `content` that draws nothing of its own: at ordinary sizes the content
// fills it as if it were not there; in a window too short for the content (a small work area, a large
// font) it scrolls vertically, so the window can be fitted smaller than the content. Horizontal scrolling
// stays off: the content takes the area's width.
QScrollArea* scrollingWhenShort(QWidget* content, QWidget* parent = nullptr);

// Opens every window of ours that the window manager frames (settings, setup, feedback, sheets, message
// boxes) inside the work area of the display it opens on (the display's part that panels leave free),
// frame included, below the window's own minimum size where the area is smaller (its content scrolls). Before
// the window is mapped its frame is not known yet: it is fitted with the frame the window manager gave the
// last window of ours, and fitted again once the window is shown and its own frame is known. Watches every
// window as it is shown through an application event filter. Main thread; the application must exist.
class WindowFitting final : public QObject {
public:
    WindowFitting();
    ~WindowFitting() override;

    // Whether the window is one the window manager frames and this fits.
    static bool isFitted(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit(QWidget& widget, QMargins margins, bool keepPosition);

    // Shown, and waiting for their first exposure with the frame known.
    std::vector<QPointer<QWidget>> awaitingFrame_;
    QMargins lastFrame_;
};

}  // namespace quorvane
