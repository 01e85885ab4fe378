#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace quorvane::testing {

// The widget tests' application, on the offscreen platform unless another one was chosen. It is
// destroyed when the tests end, before the process's exit handlers run Qt's own teardown.
inline QApplication& widgetApplication() {
    static int argc = 1;
    static char name[] = "quorvane_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = nullptr;
    if (application == nullptr) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = new QApplication(argc, argv);
        struct Teardown : ::testing::Environment {
            void TearDown() override {
                delete application;
                application = nullptr;
            }
        };
        ::testing::AddGlobalTestEnvironment(new Teardown);
    }
    return *application;
}

// Saves a picture of the widget under grabs/ in the working folder (the build folder), for a look only.
inline void saveGrab(QWidget& widget, const std::string& name) {
    QDir().mkpath(QStringLiteral("grabs"));
    widget.grab().save(QStringLiteral("grabs/") + QString::fromStdString(name) + QStringLiteral(".png"));
}

}  // namespace quorvane::testing
