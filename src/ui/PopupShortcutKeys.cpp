#include "ui/PopupShortcutKeys.h"

#include <QApplication>
#include <QKeyEvent>

#include "async/TaskHandle.h"
#include "platform/KeyboardLayoutReading.h"
#include "shortcuts/GlobalShortcutController.h"

namespace quorvane {

PopupShortcutKeys::PopupShortcutKeys(GlobalShortcutController& shortcuts, KeyboardLayoutReading& layout,
                                     MainExecutor& main, QObject* parent)
    : QObject(parent), shortcuts_(shortcuts), layout_(layout), main_(main) {}

bool PopupShortcutKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || QApplication::activePopupWidget() == nullptr)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->isAutoRepeat()) return QObject::eventFilter(watched, event);
    const KeyPressReading press =
        layout_.readKeyPress(key->nativeScanCode(), static_cast<std::uint16_t>(key->nativeModifiers()));
    if (!press.keyCode) return QObject::eventFilter(watched, event);
    std::optional<Task<void>> shortcut = shortcuts_.pressInOwnWindow(*press.keyCode, press.modifiers);
    if (!shortcut) return QObject::eventFilter(watched, event);
    // Taken here: the popup's own keys never see it, and it propagates to no other receiver.
    spawn(main_, std::move(*shortcut));
    return true;
}

}  // namespace quorvane
