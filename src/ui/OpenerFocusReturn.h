#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace quorvane {

// Gives the keyboard focus and the top of the stack back to the window of ours that opened a window or
// dialog of ours once it closes, any way (a button, Escape, its close button, the window manager's close
// key), if the opener is still shown and the focus is still the program's: a window of another application
// that the user chose while it was open keeps the focus. Without this the window manager picks the next
// window itself, and it passes over ours, which are left out of the taskbar.
// A dialog's opener is the window of its parent; a window without a parent is told its opener each time
// it is opened (`setOpener`; the latest opening decides). Nothing is handed back once the event loop has
// ended (the program quits). Watches every window as it hides through an application event filter, and the
// keyboard focus coming to and leaving the program's windows through a native one: as the window hides, the
// events handled so far tell the focus as it was before the window manager heard of the hiding, so its own
// pick of the next window is not taken for the user's. Main thread; the application must exist.
class OpenerFocusReturn final : public QObject, public QAbstractNativeEventFilter {
public:
    OpenerFocusReturn();
    ~OpenerFocusReturn() override;

    // `window` was opened, or brought to the front again, from `opener`; none from the board or the tray.
    static void setOpener(QWidget& window, QWidget* opener);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the keyboard focus is in a window of the program; without X11 nothing tells, and it counts as
    // so.
    bool programHoldsTheFocus() const;

    bool quitting_ = false;
    bool holdsFocus_ = false;
};

}  // namespace quorvane
