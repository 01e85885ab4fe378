#pragma once

#include <QDir>
#include <QWidget>
#include <string>

#include "ui/QtTestApplication.h"

namespace quorvane::testing {

// Saves a picture of the widget under grabs/ in the working folder (the build folder), for a look only.
inline void saveBoardGrab(QWidget& widget, const std::string& name) {
    QDir().mkpath(QStringLiteral("grabs"));
    widget.grab().save(QStringLiteral("grabs/") + QString::fromStdString(name) + QStringLiteral(".png"));
}

}  // namespace quorvane::testing
