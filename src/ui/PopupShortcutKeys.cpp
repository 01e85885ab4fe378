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

bool PopupShortcutKeys::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress || QApplication::activePopupWidget() == nullptr) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    const KeyPressReading press =
        layout_.readKeyPress(key->nativeScanCode(), static_cast<std::uint16_t>(key->nativeModifiers()));
    std::optional<Task<void>> shortcut =
        press.keyCode ? shortcuts_.pressInOwnWindow(*press.keyCode, press.modifiers) : std::nullopt;
    if (!shortcut) return false;
    // Taken here: the popup's own keys never see it, and it goes to no other receiver.
    spawn(main_, std::move(*shortcut));
    return true;
}

}  // namespace quorvane
