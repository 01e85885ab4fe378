#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace quorvane::testing {

// The widget tests' application, on the offscreen platform unless another one was chosen.
inline QApplication& widgetApplication() {
    static int argc = 1;
    static char name[] = "quorvane_ui_tests";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
    return application;
}

// Saves a picture of the widget under grabs/ in the working folder (the build folder), for a look only.
inline void saveGrab(QWidget& widget, const std::string& name) {
    QDir().mkpath(QStringLiteral("grabs"));
    widget.grab().save(QStringLiteral("grabs/") + QString::fromStdString(name) + QStringLiteral(".png"));
}

}  // namespace quorvane::testing
