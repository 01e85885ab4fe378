#include "ui/SystemDockVisibility.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/TaskbarListing.h"

namespace quorvane {

SystemDockVisibility::SystemDockVisibility(TaskbarListing& listing) : listing_(listing) {
    QCoreApplication::instance()->installEventFilter(this);
}

SystemDockVisibility::~SystemDockVisibility() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool SystemDockVisibility::isListable(const QWidget& widget) {
    if (!widget.isWindow() || widget.windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

void SystemDockVisibility::applyDockVisibility(DockVisibilityPreference preference) {
    preference_ = preference;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && isListable(*widget) && widget->testAttribute(Qt::WA_WState_Created))
            listing_.changeListing(widget->winId(), listed());
}

bool SystemDockVisibility::eventFilter(QObject* watched, QEvent* event) {
    // A window receives its show event before the toolkit maps it; a spontaneous one comes from the window
    // system for a window it maps again itself (restored from minimised), whose state it owns.
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (isListable(*widget)) listing_.prepareListing(widget->winId(), listed());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvane
