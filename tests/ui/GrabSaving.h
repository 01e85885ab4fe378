#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QWidget>

namespace quorvane {

// Saves a grab of `widget` as <temporary folder>/quorvane-grabs/<name>.png for a person to look at; grabs
// are never compared.
inline void saveGrab(QWidget& widget, const QString& name) {
    const QString folder = QString::fromStdString(testing::TempDir()) + "/quorvane-grabs";
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + "/" + name + ".png"));
}

}  // namespace quorvane
