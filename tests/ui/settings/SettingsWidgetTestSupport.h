#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

namespace quorvane {

// One QApplication for the widget tests of the settings window (offscreen platform by default).
inline QApplication& settingsTestApplication() {
    static int argc = 1;
    static char name[] = "quorvane_ui_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        return new QApplication(argc, argv);
    }();
    return *instance;
}

}  // namespace quorvane
