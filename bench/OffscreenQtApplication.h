#pragma once

#include <QApplication>

namespace quorvane::bench {

// The one application object of a widget benchmark, on the offscreen platform.
inline QApplication& offscreenApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quorvane_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace quorvane::bench
