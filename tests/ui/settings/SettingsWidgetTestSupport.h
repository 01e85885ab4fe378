#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include "ui/QtTestApplication.h"

namespace quorvane {

// The widget tests' one QApplication.
inline QApplication& settingsTestApplication() {
    return testing::qtTestApplication();
}

}  // namespace quorvane
