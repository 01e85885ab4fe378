#include "ui/WindowFitting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace quorvane {

namespace {

// `value` moved into [low, high]; `low` when the range is empty.
int clampedFromLow(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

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
    const QRect target = fittedClientRect(
        current.size(), widget.minimumSize().expandedTo(widget.minimumSizeHint()),
        keepPosition ? std::optional(current.topLeft()) : std::nullopt, margins, screen->availableGeometry());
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
