#pragma once

#include <gtest/gtest.h>

#include "ui/QtApplication.h"

namespace quorvane::testing {

// The one application object of the widget tests, the program's own, on the offscreen platform unless one is
// chosen. It is destroyed when the tests end, before the exit handlers, which Qt's input devices need.
inline QApplication& qtTestApplication() {
    struct Teardown final : ::testing::Environment {
        explicit Teardown(QApplication* application) : application(application) {}
        void TearDown() override { delete application; }
        QApplication* application;
    };
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quorvane_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        auto* application = new QtApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new Teardown(application));
        return application;
    }();
    return *instance;
}

// Runs the loop's pending work until `done` holds (bounded by a number of turns, not by time).
template <class Done>
bool turnUntil(Done done) {
    for (int turn = 0; turn < 100'000 && !done(); ++turn) QCoreApplication::processEvents();
    return done();
}

}  // namespace quorvane::testing
