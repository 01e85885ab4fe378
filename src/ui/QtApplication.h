#pragma once

#include <QApplication>

namespace quorvane {

// The program's application object. Qt closes every popup when the application is deactivated, and it
// deactivates the application 400 ms after the focus left its windows. A board shown within those 400 ms
// (a reopen right after Escape hid the board, or right after the focus left the setup window) would close
// for a focus it never had: while the focus has not left the open board since it was shown, the
// deactivation does not reach the popups.
class QtApplication final : public QApplication {
public:
    QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quorvane
