#include "ui/OpenerFocusReturn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <cstdint>

#include "platform/x11/X11ToolkitWindows.h"
#include "ui/WindowFitting.h"

namespace quorvane {

namespace {

constexpr const char* openerProperty = "quorvaneOpener";

// The window to give the focus back to when `window` closes; none when it was opened from elsewhere.
QWidget* openerOf(const QWidget& window) {
    const QVariant set = window.property(openerProperty);
    if (set.isValid()) return set.value<QPointer<QWidget>>().data();
    QWidget* parent = window.parentWidget();
    return parent != nullptr ? parent->window() : nullptr;
}

// Raises `opener` and has the window manager give it the focus.
void handBack(QWidget& opener) {
    opener.raise();
    // While the toolkit still counts a window of the opener's own as focused (the dialog that closed, taken
    // for focused again after it was hidden, as after the window manager's close key on a busy machine), Qt
    // does not ask the window manager: it sets the focus itself with the time of the last event it saw, and
    // the window manager's own choice of the next window, made later, wins. Then the request goes to the
    // window manager directly.
    QWindow* handle = opener.windowHandle();
    QWindow* focus = QGuiApplication::focusWindow();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (handle != nullptr && focus != nullptr && focus != handle && handle->isAncestorOf(focus) &&
        x11 != nullptr) {
        requestWindowManagerActivation(x11->connection(), static_cast<std::uint32_t>(handle->winId()));
        return;
    }
    opener.activateWindow();
}

}  // namespace

OpenerFocusReturn::OpenerFocusReturn() {
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                     [this] { quitting_ = true; });
}

OpenerFocusReturn::~OpenerFocusReturn() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
        application->removeEventFilter(this);
    }
}

bool OpenerFocusReturn::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType == "xcb_generic_event_t")
        if (const auto change = toolkitFocusChange(message)) holdsFocus_ = *change;
    return false;
}

bool OpenerFocusReturn::programHoldsTheFocus() const {
    return holdsFocus_ || QGuiApplication::platformName() != QLatin1String("xcb");
}

void OpenerFocusReturn::setOpener(QWidget& window, QWidget* opener) {
    window.setProperty(openerProperty, QVariant::fromValue(QPointer<QWidget>(opener)));
}

bool OpenerFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    // A spontaneous hide comes from the window system (minimised), not from a close.
    if (event->type() != QEvent::Hide || event->spontaneous() || quitting_ || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* window = static_cast<QWidget*>(watched);
    if (!WindowFitting::isFitted(*window)) return QObject::eventFilter(watched, event);
    QWidget* opener = openerOf(*window);
    if (opener == nullptr || opener == window || !WindowFitting::isFitted(*opener) || !programHoldsTheFocus())
        return QObject::eventFilter(watched, event);
    // Once the toolkit has sent the window's unmapping: the window manager's own choice comes first and
    // this request overrides it.
    QTimer::singleShot(0, opener, [this, opener] {
        if (quitting_ || !opener->isVisible() || opener->isMinimized()) return;
        handBack(*opener);
    });
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvane
