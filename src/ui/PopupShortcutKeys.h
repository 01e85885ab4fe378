#pragma once

#include <QObject>

namespace quorvane {

class GlobalShortcutController;
class KeyboardLayoutReading;
class MainExecutor;

// The project shortcuts while a popup of the program (the board, its menus) holds the keyboard: the X
// server then hands every key to the popup's grab and fires no hot key, so a press of a live shortcut is
// taken from the popup's keys and runs the switch its hot key would. Installed on the application.
class PopupShortcutKeys final : public QObject {
public:
    PopupShortcutKeys(GlobalShortcutController& shortcuts, KeyboardLayoutReading& layout, MainExecutor& main,
                      QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlobalShortcutController& shortcuts_;
    KeyboardLayoutReading& layout_;
    MainExecutor& main_;
};

}  // namespace quorvane
