#include "ui/settings/SettingsWindowChrome.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>
#include <vector>

#include "ui/models/FrontWindowLevel.h"

namespace quorvane {

namespace {

constexpr QSize minimumSettingsSize{980, 480};
constexpr QSize idealSettingsSize{1180, 820};

class QtFrontWindowHandle final : public FrontWindowHandle {
public:
    explicit QtFrontWindowHandle(QWidget& widget) : widget_(&widget) {}

    int level() const override { return level_; }
    void setLevel(int level) override {
        level_ = level;
        if (widget_ && widget_->windowHandle())
            widget_->windowHandle()->setFlag(Qt::WindowStaysOnTopHint,
                                             level == FrontWindowLevel::floatingLevel);
    }
    bool isVisible() const override { return widget_ && widget_->isVisible(); }
    void orderFront() override {
        if (widget_) widget_->raise();
    }
    QWindow* window() const { return widget_ ? widget_->windowHandle() : nullptr; }

private:
    QPointer<QWidget> widget_;
    int level_ = FrontWindowLevel::normalLevel;
};

// Keeps a window's handle alive exactly as long as the window.
class HandleOwner final : public QObject {
public:
    HandleOwner(QWidget& widget, std::shared_ptr<QtFrontWindowHandle> handle)
        : QObject(&widget), handle(std::move(handle)) {}
    std::shared_ptr<QtFrontWindowHandle> handle;
};

std::vector<std::weak_ptr<QtFrontWindowHandle>>& handles() {
    static std::vector<std::weak_ptr<QtFrontWindowHandle>> all;
    return all;
}

QtFrontWindowHandle* handleFor(const QWindow* window) {
    if (window == nullptr) return nullptr;
    for (const auto& entry : handles()) {
        if (auto strong = entry.lock(); strong && strong->window() == window) return strong.get();
    }
    return nullptr;
}

// Gives focus to an invisible sink when shown, so no field starts focused.
class SettingsWindowBehaviour final : public QObject {
public:
    SettingsWindowBehaviour(QWidget& window, QWidget& focusSink) : QObject(&window), focusSink_(&focusSink) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && focusSink_) focusSink_->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QPointer<QWidget> focusSink_;
};

// Moves the window by a drag on its background (a press no child took). The window manager's move starts
// only once the pointer went past the drag distance with the left button still down: started on the press
// itself, a click released before the window manager grabbed the pointer left the window following the
// pointer with no button held.
class BackgroundDrag final : public QObject {
public:
    explicit BackgroundDrag(QWidget& window) : QObject(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const auto* press = static_cast<QMouseEvent*>(event);
                if (press->button() != Qt::LeftButton) break;
                pressedAt_ = press->globalPosition().toPoint();
                return true;  // the window takes the press, so the drag's moves come to it
            }
            case QEvent::MouseMove: {
                const auto* move = static_cast<QMouseEvent*>(event);
                if (!pressedAt_) break;
                if (!move->buttons().testFlag(Qt::LeftButton)) {
                    pressedAt_.reset();  // released where the window did not see it
                    break;
                }
                if ((move->globalPosition().toPoint() - *pressedAt_).manhattanLength() <
                    QApplication::startDragDistance())
                    break;
                pressedAt_.reset();
                if (window->windowHandle() && window->windowHandle()->startSystemMove()) return true;
                break;
            }
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pressedAt_.reset();
                break;
            case QEvent::Hide:
            case QEvent::WindowDeactivate:
                pressedAt_.reset();
                break;
            default:
                break;
        }
        return false;
    }

private:
    std::optional<QPoint> pressedAt_;
};

}  // namespace

QtFrontWindowLevel& QtFrontWindowLevel::shared() {
    static QtFrontWindowLevel* instance = new QtFrontWindowLevel();
    return *instance;
}

QtFrontWindowLevel::QtFrontWindowLevel()
    : model_(std::make_unique<FrontWindowLevel>(
          [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
          []() -> FrontWindowHandle* { return handleFor(QGuiApplication::focusWindow()); })) {
    auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance());
    QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != nullptr)
            model_->handleNotification(FrontWindowLevel::Notification::windowDidBecomeKey, handleFor(window));
    });
    QObject::connect(
        app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            model_->handleNotification(state == Qt::ApplicationActive
                                           ? FrontWindowLevel::Notification::applicationDidBecomeActive
                                           : FrontWindowLevel::Notification::applicationDidResignActive,
                                       nullptr);
        });
}

void QtFrontWindowLevel::registerWidget(QWidget& widget) {
    for (const auto& entry : handles()) {
        if (auto strong = entry.lock(); strong && strong->window() == widget.windowHandle()) return;
    }
    widget.winId();  // the native window must exist for its stacking flag
    auto handle = std::make_shared<QtFrontWindowHandle>(widget);
    std::erase_if(handles(), [](const auto& entry) { return entry.expired(); });
    handles().push_back(handle);
    new HandleOwner(widget, handle);
    widget.installEventFilter(this);
    model_->registerWindow(handle);
}

bool QtFrontWindowLevel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            model_->handleNotification(FrontWindowLevel::Notification::windowWillClose,
                                       handleFor(widget->windowHandle()));
    }
    return false;
}

void makeMovableByBackground(QWidget& window) {
    window.installEventFilter(new BackgroundDrag(window));
}

void configureSettingsWindow(QWidget& window) {
    // Smaller where the display's work area is (WindowFitting), down to the minimum.
    window.setMinimumSize(minimumSettingsSize);
    window.resize(idealSettingsSize);
    auto* focusSink = new QWidget(&window);
    focusSink->setObjectName(QStringLiteral("settingsFocusSink"));
    focusSink->setFocusPolicy(Qt::ClickFocus);  // focusable, but Tab never lands on it
    focusSink->setFixedSize(0, 0);
    focusSink->setAttribute(Qt::WA_TransparentForMouseEvents);
    window.installEventFilter(new SettingsWindowBehaviour(window, *focusSink));
    makeMovableByBackground(window);
    QtFrontWindowLevel::shared().registerWidget(window);
}

}  // namespace quorvane
