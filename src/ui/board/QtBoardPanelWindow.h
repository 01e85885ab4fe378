#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/models/BoardMenuPanel.h"

class QVariantAnimation;

namespace quorvane {

class DesktopAppearanceReading;
class QtBoardInput;

// The board's panel: a Qt::Popup (override-redirect, popup-menu window type, pointer and keyboard
// grab), so it takes keys without taking the window manager's focus. Presses outside it, Escape, Alt+Tab
// and a lost grab go to the presenter. It fades in only with a compositing manager.
class QtBoardPanelWidget final : public QWidget {
public:
    QtBoardPanelWidget(QtBoardInput& input, DesktopAppearanceReading& appearance,
                       std::function<std::optional<Rect>()> trayIcon);
    ~QtBoardPanelWidget() override;

    void setContent(QWidget* content);
    void present(const BoardPanelPresentation& presentation);
    // Hides without telling the presenter (the presenter asked for it).
    void hideQuietly();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QtBoardInput& input_;
    DesktopAppearanceReading& appearance_;
    std::function<std::optional<Rect>()> trayIcon_;
    QVariantAnimation* animation_ = nullptr;
    bool quietHide_ = false;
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

    QtBoardPanelWidget& widget() const { return *widget_; }

private:
    std::unique_ptr<QtBoardPanelWidget> widget_;
};

}  // namespace quorvane
