#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QWidget>

namespace quorvane {

// Saves a grab of `widget` as grabs/<name>.png in the folder the test runs in (the build folder's tests
// folder under CTest) for a person to look at; grabs are never compared.
inline void saveGrab(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral("grabs");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + "/" + name + ".png"));
}

}  // namespace quorvane
