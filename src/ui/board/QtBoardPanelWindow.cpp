#include "ui/board/QtBoardPanelWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cstdint>

#include "platform/DesktopAppearanceReading.h"
#include "platform/LogCategories.h"
#include "platform/x11/X11ToolkitWindows.h"
#include "ui/QtDesktopCoordinates.h"
#include "ui/board/QtBoardInput.h"

namespace quorvane {
namespace {

BoardInputEvent::Key keyOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return BoardInputEvent::Key::tab;
        case Qt::Key_Escape:
            return BoardInputEvent::Key::escape;
        case Qt::Key_Comma:
            return BoardInputEvent::Key::comma;
        default:
            return BoardInputEvent::Key::other;
    }
}

QRect lerp(const QRect& from, const QRect& to, double progress) {
    const auto mix = [progress](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * progress));
    };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                 mix(from.height(), to.height()));
}

}  // namespace

namespace {

Qt::WindowFlags panelFlags(bool isPlacementOnly) {
    const Qt::WindowFlags common = Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    if (!isPlacementOnly) return Qt::Popup | common;
    // Qt::ToolTip is override-redirect: never managed, never focused, above the dragged window.
    return Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
           Qt::WindowTransparentForInput | common;
}

}  // namespace

QtBoardPanelWidget::QtBoardPanelWidget(QtBoardInput& input, DesktopAppearanceReading& appearance,
                                       std::function<std::optional<Rect>()> trayIcon, bool isPlacementOnly)
    : QWidget(nullptr, panelFlags(isPlacementOnly)),
      input_(input),
      appearance_(appearance),
      trayIcon_(std::move(trayIcon)) {
    if (isPlacementOnly) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    takeInLimit_ = new QTimer(this);
    takeInLimit_->setSingleShot(true);
    takeInLimit_->setInterval(takeInMilliseconds);
    QObject::connect(takeInLimit_, &QTimer::timeout, this, [this] {
        if (focusOnceTakenIn_) takeFocusOnceTakenIn(false);
    });
    setObjectName("boardPanel");
    setWindowTitle("Quorvane board");
    setAccessibleName("Quorvane board");
    if (appearance_.desktopAppearance().compositing) setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QtBoardPanelWidget::~QtBoardPanelWidget() {
    if (animation_ != nullptr) animation_->stop();
}

void QtBoardPanelWidget::setContent(QWidget* content) {
    layout()->addWidget(content);
}

void QtBoardPanelWidget::present(const BoardPanelPresentation& presentation) {
    if (animation_ != nullptr) {
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    const bool wasShown = isVisible();
    if (!wasShown) focusLeftSinceShown_ = false;
    const QRect target = qtRootRect(presentation.frame);
    // Fades and movements need a compositing manager; without one the panel is simply there.
    const bool animates = appearance_.desktopAppearance().compositing && !presentation.animation.isInstant();
    if (!animates) {
        setGeometry(target);
        setWindowOpacity(1);
        show();
        if (presentation.makeKey) becomeKey(wasShown);
        return;
    }
    const QRect start = qtRootRect(presentation.startFrame);
    const double startAlpha = presentation.startAlpha;
    setGeometry(start);
    setWindowOpacity(startAlpha);
    show();
    if (presentation.makeKey) becomeKey(wasShown);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(static_cast<int>(presentation.animation.seconds * 1000));
    const BoardAnimation curve = presentation.animation;
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double progress = curve.progress(value.toDouble() * curve.seconds);
        setGeometry(lerp(start, target, progress));
        setWindowOpacity(startAlpha + (1 - startAlpha) * progress);
    });
    animation_->start();
}

void QtBoardPanelWidget::becomeKey(bool wasShown) {
    activateWindow();
    // Under XWayland the popup's keyboard grab catches keys only while the compositor gives its keyboard to
    // XWayland, which it does while a window it knows has the X focus: left alone, a Wayland window keeps
    // the keys. So the board takes the X focus itself, but only once the compositor, XWayland's window
    // manager, has taken in the newly mapped board (it misses a focus change that comes before): when it
    // writes the board's allowed actions, as it does for every window it takes in.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return;
    if (!onXwayland_) onXwayland_ = isXwaylandConnection(x11->connection());
    if (!*onXwayland_) return;
    if (wasShown) {
        focusToolkitWindow(x11->connection(), static_cast<std::uint32_t>(winId()));
        return;
    }
    if (allowedActionsAtom_ == 0)
        allowedActionsAtom_ = toolkitAtom(x11->connection(), "_NET_WM_ALLOWED_ACTIONS");
    focusOnceTakenIn_ = allowedActionsAtom_ != 0;
    // A compositor that never writes them must not leave the board deaf to keys: after a while it takes
    // the focus anyway.
    if (focusOnceTakenIn_) takeInLimit_->start();
}

void QtBoardPanelWidget::takeFocusOnceTakenIn(bool inTime) {
    focusOnceTakenIn_ = false;
    takeInLimit_->stop();
    if (!inTime)
        logging::windowing().notice(
            "The compositor did not take the board in within %{public}d ms; the board takes the keyboard "
            "focus",
            static_cast<int>(takeInMilliseconds));
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (isVisible() && x11 != nullptr)
        focusToolkitWindow(x11->connection(), static_cast<std::uint32_t>(winId()));
}

void QtBoardPanelWidget::revealFromNotch(const BoardNotchShape& shape, bool animated) {
    // The shape first, so the window never shows unshaped.
    notch_.reveal(shape, animated);
    const Rect frame = globalRect(geometry());
    const BoardAnimation fade =
        animated ? BoardAnimation::none() : BoardAnimation::easeOut(BoardNotchShape::fadeInSeconds);
    present({frame, animated ? 1.0 : 0.0, frame, fade, false});
}

void QtBoardPanelWidget::hideQuietly() {
    if (animation_ != nullptr) animation_->stop();
    quietHide_ = true;
    hide();
    quietHide_ = false;
}

void QtBoardPanelWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint root = event->globalPosition().toPoint();
    if (rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside: the grab delivers it here (and it goes no further, as with any X menu). The
    // presenter decides; Qt's own closing of the popup is skipped.
    BoardInputEvent input{.kind = BoardInputEvent::Kind::mouseDown, .location = globalPoint(root)};
    const auto icon = trayIcon_ ? trayIcon_() : std::nullopt;
    if (icon && icon->contains(input.location)) {
        input.target = BoardInputEvent::Target::statusItem;
    } else if (QWidget* other = QApplication::topLevelAt(root); other != nullptr && other != this) {
        input.target = BoardInputEvent::Target::applicationWindow;
    }
    input_.dispatch(input);
    event->accept();
}

void QtBoardPanelWidget::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const BoardInputEvent input{.kind = BoardInputEvent::Kind::keyDown,
                                .target = BoardInputEvent::Target::panel,
                                .key = keyOf(*event),
                                .control = modifiers.testFlag(Qt::ControlModifier),
                                .alt = modifiers.testFlag(Qt::AltModifier),
                                .shift = modifiers.testFlag(Qt::ShiftModifier),
                                .super = modifiers.testFlag(Qt::MetaModifier)};
    if (input.key != BoardInputEvent::Key::other && input_.dispatch(input)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QtBoardPanelWidget::closeEvent(QCloseEvent* event) {
    // Qt closes a popup itself when it loses its grab (another client grabbed, the window manager
    // switched applications): the board goes as after a press elsewhere.
    event->accept();
    if (!quietHide_) input_.dispatch({.kind = BoardInputEvent::Kind::grabLost});
}

bool QtBoardPanelWidget::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType != "xcb_generic_event_t") return QWidget::nativeEvent(eventType, message, result);
    if (isVisible() && isToolkitFocusLoss(message)) focusLeftSinceShown_ = true;
    const auto window = static_cast<std::uint32_t>(winId());
    if (focusOnceTakenIn_ && isPropertyChange(message, window, allowedActionsAtom_))
        takeFocusOnceTakenIn(true);
    return QWidget::nativeEvent(eventType, message, result);
}

bool QtBoardPanelWindow::isVisible() const {
    return widget_->isVisible();
}

Rect QtBoardPanelWindow::frame() const {
    return globalRect(widget_->geometry());
}

void QtBoardPanelWindow::setIgnoresMouseEvents(bool ignores) {
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
}

bool QtBoardPanelWindow::hasVisibleChildPopup() const {
    QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && popup != widget_.get();
}

}  // namespace quorvane
