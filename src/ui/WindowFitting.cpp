#include "ui/WindowFitting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// `value` moved into [low, high]; `low` when the range is empty.
int clampedFromLow(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

// Qt tells a frame's extents in its own units, rounded; at a fractional ratio (1.75 at 168 dpi) the frame
// can be up to one unit larger in X pixels than that, so each side of it is taken one unit larger there.
QMargins frameRoundedUp(QMargins frame, qreal ratio) {
    if (ratio == std::floor(ratio)) return frame;
    const auto side = [](int length) { return length > 0 ? length + 1 : length; };
    return QMargins(side(frame.left()), side(frame.top()), side(frame.right()), side(frame.bottom()));
}

// The minimum a window had before it was first fitted: where a work area is smaller, its minimum comes
// down to the area, and back up to this one on a larger area.
constexpr char ownMinimumProperty[] = "quorvaneOwnMinimumSize";

class ShortScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // The content's own size, not capped as a scroll area's hint is: at ordinary sizes the window around it
    // opens as large as it would without it.
    QSize sizeHint() const override {
        const QWidget* content = widget();
        return content != nullptr ? content->sizeHint().expandedTo(content->minimumSizeHint())
                                  : QScrollArea::sizeHint();
    }
};

}  // namespace

QScrollArea* scrollingWhenShort(QWidget* content, QWidget* parent) {
    auto* scroll = new ShortScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Setting the widget turns its background fill on, in the palette's window colour, which would cover
    // whatever the parent draws behind it (the setup's dark sidebar).
    content->setAutoFillBackground(false);
    return scroll;
}

QRect fittedClientRect(QSize size, QSize minimum, std::optional<QPoint> position, QMargins margins,
                       const QRect& workArea) {
    const QSize frameGrowth(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize client = size.boundedTo(workArea.size() - frameGrowth).expandedTo(minimum);
    const QSize frame = client + frameGrowth;
    QPoint origin = position ? *position - QPoint(margins.left(), margins.top())
                             : workArea.topLeft() + QPoint((workArea.width() - frame.width()) / 2,
                                                           (workArea.height() - frame.height()) / 2);
    origin.setX(
        clampedFromLow(origin.x(), workArea.left(), workArea.left() + workArea.width() - frame.width()));
    origin.setY(
        clampedFromLow(origin.y(), workArea.top(), workArea.top() + workArea.height() - frame.height()));
    return QRect(origin + QPoint(margins.left(), margins.top()), client);
}

WindowFitting::WindowFitting() {
    QCoreApplication::instance()->installEventFilter(this);
}

WindowFitting::~WindowFitting() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool WindowFitting::isFitted(const QWidget& widget) {
    if (!widget.isWindow() || widget.windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

void WindowFitting::fit(QWidget& widget, QMargins margins, bool keepPosition) {
    const QRect current = widget.geometry();
    QScreen* screen = widget.screen();
    if (keepPosition)
        if (QScreen* under = QGuiApplication::screenAt(current.center())) screen = under;
    if (screen == nullptr) return;
    const QMargins frame = frameRoundedUp(margins, screen->devicePixelRatio());
    const QRect area = screen->availableGeometry();
    const QSize room = (area.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))
                           .expandedTo(QSize(1, 1));
    QVariant own = widget.property(ownMinimumProperty);
    if (!own.isValid()) {
        own = widget.minimumSize();
        widget.setProperty(ownMinimumProperty, own);
    }
    // The window manager keeps a window at its minimum: below the window's own where the area is smaller.
    const QSize minimum = own.toSize().boundedTo(room);
    if (widget.minimumSize() != minimum) widget.setMinimumSize(minimum);
    const QRect target =
        fittedClientRect(current.size(), minimum.expandedTo(widget.minimumSizeHint()).boundedTo(room),
                         keepPosition ? std::optional(current.topLeft()) : std::nullopt, frame, area);
    if (target != current) widget.setGeometry(target);
}

bool WindowFitting::eventFilter(QObject* watched, QEvent* event) {
    // A window receives its show event before the toolkit maps it; a spontaneous one comes from the window
    // system for a window it maps again itself (restored from minimised), which stays where it was.
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (isFitted(*widget)) {
            fit(*widget, lastFrame_, widget->testAttribute(Qt::WA_Moved));
            std::erase(awaitingFrame_, widget);
            awaitingFrame_.emplace_back(widget);
        }
    } else if (event->type() == QEvent::Expose && watched->isWindowType() && !awaitingFrame_.empty()) {
        // The window manager framed the window before mapping it: its frame is known now.
        auto* window = static_cast<QWindow*>(watched);
        std::erase_if(awaitingFrame_, [](const QPointer<QWidget>& widget) { return widget.isNull(); });
        const auto shown = std::find_if(
            awaitingFrame_.begin(), awaitingFrame_.end(),
            [window](const QPointer<QWidget>& widget) { return widget->windowHandle() == window; });
        if (shown != awaitingFrame_.end() && window->isExposed()) {
            QWidget& widget = **shown;
            awaitingFrame_.erase(shown);
            const QMargins frame = window->frameMargins();
            if (!frame.isNull()) lastFrame_ = frame;
            fit(widget, frame, true);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvane
