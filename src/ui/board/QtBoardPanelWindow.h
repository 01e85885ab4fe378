#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/board/QtBoardNotchMask.h"
#include "ui/models/BoardMenuPanel.h"

class QTimer;
class QVariantAnimation;

namespace quorvane {

class DesktopAppearanceReading;
class QtBoardInput;

// The board's panel: a Qt::Popup (override-redirect, popup-menu window type, pointer and keyboard
// grab), so it takes keys without taking the window manager's focus. Presses outside it, Escape, Alt+Tab
// and a lost grab go to the presenter. It fades in only with a compositing manager. A placement-only
// board is an override-redirect window above the others that takes no input and grabs nothing, so the
// window manager's move of the dragged window goes on under it.
class QtBoardPanelWidget final : public QWidget {
public:
    QtBoardPanelWidget(QtBoardInput& input, DesktopAppearanceReading& appearance,
                       std::function<std::optional<Rect>()> trayIcon, bool isPlacementOnly = false);
    ~QtBoardPanelWidget() override;

    void setContent(QWidget* content);
    void present(const BoardPanelPresentation& presentation);
    // Hides without telling the presenter (the presenter asked for it).
    void hideQuietly();
    void revealFromNotch(const BoardNotchShape& shape, bool animated);
    QtBoardNotchMask& notch() { return notch_; }
    // Whether the keyboard focus left the board since it was last shown: only then is the application's
    // deactivation the board's loss (see QtApplication).
    bool focusLeftSinceShown() const { return focusLeftSinceShown_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Activates the board and makes sure its keyboard grab receives keys; `wasShown`: it was on screen
    // before.
    void becomeKey(bool wasShown);
    // Under XWayland: the board takes the X focus, once the compositor took it in (`inTime`) or once it
    // waited long enough for that.
    void takeFocusOnceTakenIn(bool inTime);
    // How long the board waits for the compositor to take it in; it takes the focus then all the same.
    static constexpr int takeInMilliseconds = 2000;

    QtBoardInput& input_;
    DesktopAppearanceReading& appearance_;
    std::function<std::optional<Rect>()> trayIcon_;
    QVariantAnimation* animation_ = nullptr;
    bool quietHide_ = false;
    bool focusLeftSinceShown_ = false;
    std::optional<bool> onXwayland_;  // asked once, when first needed
    // Under XWayland: the board takes the X focus when the compositor writes these, taking it in.
    std::uint32_t allowedActionsAtom_ = 0;
    bool focusOnceTakenIn_ = false;
    QTimer* takeInLimit_ = nullptr;
    QtBoardNotchMask notch_{*this};
};

// The panel window as the presenter's model drives it.
class QtBoardPanelWindow final : public BoardPanelWindowing {
public:
    explicit QtBoardPanelWindow(std::unique_ptr<QtBoardPanelWidget> widget) : widget_(std::move(widget)) {}

    bool isVisible() const override;
    Rect frame() const override;
    void present(const BoardPanelPresentation& presentation) override { widget_->present(presentation); }
    void hide() override { widget_->hideQuietly(); }
    void closeWindow() override { widget_->hideQuietly(); }
    void setIgnoresMouseEvents(bool ignores) override;
    bool hasVisibleChildPopup() const override;
    void revealFromNotch(const BoardNotchShape& shape, bool animated) override {
        widget_->revealFromNotch(shape, animated);
    }
    std::optional<BoardPath> notchShapeOnScreen() const override { return widget_->notch().pathOnScreen(); }
    void retractIntoNotch(const BoardNotchRetract& retract) override { widget_->notch().retract(retract); }
    void clearNotchShape() override { widget_->notch().clear(); }

    QtBoardPanelWidget& widget() const { return *widget_; }

private:
    std::unique_ptr<QtBoardPanelWidget> widget_;
};

}  // namespace quorvane
