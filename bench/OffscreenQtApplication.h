#pragma once

#include <QApplication>

namespace quorvane::bench {

// The one application object of a widget benchmark, on the given Qt platform (the first call's).
inline QApplication& benchApplication(const char* platform) {
    qputenv("QT_QPA_PLATFORM", platform);
    static int argc = 1;
    static char name[] = "quorvane_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// The application object on the offscreen platform.
inline QApplication& offscreenApplication() {
    return benchApplication("offscreen");
}

}  // namespace quorvane::bench
