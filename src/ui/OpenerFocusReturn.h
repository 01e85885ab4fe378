#pragma once

#include <QObject>

class QWidget;

namespace quorvane {

// Gives the keyboard focus and the top of the stack back to the window of ours that opened a window or
// dialog of ours once it closes, any way (a button, Escape, its close button, the window manager's close
// key), if the opener is still shown. Without this the window
// manager picks the next window itself, and it passes over ours, which are left out of the taskbar.
// A dialog's opener is the window of its parent; a window without a parent is told its opener each time
// it is opened (`setOpener`; the latest opening decides). Nothing is handed back once the event loop has
// ended (the program quits). Watches every window as it hides through an application event filter. Main
// thread; the application must exist.
class OpenerFocusReturn final : public QObject {
public:
    OpenerFocusReturn();
    ~OpenerFocusReturn() override;

    // `window` was opened, or brought to the front again, from `opener`; none from the board or the tray.
    static void setOpener(QWidget& window, QWidget* opener);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool quitting_ = false;
};

}  // namespace quorvane
