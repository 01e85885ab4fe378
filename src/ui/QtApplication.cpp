#include "ui/QtApplication.h"

#include "ui/board/QtBoardPanelWindow.h"

namespace quorvane {

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::ApplicationDeactivate) {
        const auto* board = dynamic_cast<const QtBoardPanelWidget*>(activePopupWidget());
        if (board != nullptr && !board->focusLeftSinceShown()) return false;
    }
    return QApplication::notify(receiver, event);
}

}  // namespace quorvane
