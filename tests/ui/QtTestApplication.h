#pragma once

#include <QApplication>

namespace quorvane::testing {

// The one application object of the widget tests, on the offscreen platform unless one is chosen.
inline QApplication& qtTestApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quorvane_ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices must not outlive the platform at exit.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Runs the loop's pending work until `done` holds (bounded by a number of turns, not by time).
template <class Done>
bool turnUntil(Done done) {
    for (int turn = 0; turn < 100'000 && !done(); ++turn) QCoreApplication::processEvents();
    return done();
}

}  // namespace quorvane::testing
