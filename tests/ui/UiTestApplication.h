#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

namespace quorvane::uitest {

// The one application object of the widget tests, on the offscreen platform unless another is chosen.
// It is destroyed when the tests end, before the exit handlers, which Qt's test input devices need.
inline QApplication& uiApplication() {
    struct Teardown final : testing::Environment {
        explicit Teardown(QApplication* application) : application(application) {}
        void TearDown() override { delete application; }
        QApplication* application;
    };
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quorvane_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        auto* application = new QApplication(argc, argv);
        testing::AddGlobalTestEnvironment(new Teardown(application));
        return application;
    }();
    return *instance;
}

}  // namespace quorvane::uitest
