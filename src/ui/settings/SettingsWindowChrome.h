#pragma once

#include <QObject>
#include <memory>

class QWidget;
class QWindow;

namespace quorvane {

class FrontWindowLevel;

// The process's FrontWindowLevel over Qt: active = the application is active, key window = the focus
// window; key changes, closes and (de)activation reach it as they happen. Level 3 is "stays on top"
// (_NET_WM_STATE_ABOVE) set on the QWindow, which keeps the window mapped.
class QtFrontWindowLevel : public QObject {
public:
    static QtFrontWindowLevel& shared();

    // Registers a top-level widget (it must have a native window). Its handle lives as long as it.
    void registerWidget(QWidget& widget);
    FrontWindowLevel& model() const { return *model_; }

private:
    QtFrontWindowLevel();
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::unique_ptr<FrontWindowLevel> model_;
};

// Lets a drag on the window's background (a press no child took) move it through the window manager, once
// the pointer went past the drag distance with the button still down; a click never starts a move.
void makeMovableByBackground(QWidget& window);

// Gives a settings-style window its chrome: minimum 980 × 640, ideal 1180 × 820 (the window opens smaller
// where its display's work area is smaller), movable by its background (a press on a part that takes no
// clicks itself), no field focused when shown, registered with the front window level.
void configureSettingsWindow(QWidget& window);

}  // namespace quorvane
