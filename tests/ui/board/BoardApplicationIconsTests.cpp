#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/sim/SimDesktop.h"
#include "ui/QtTestApplication.h"
#include "ui/board/BoardApplicationIcons.h"

namespace quorvane {
namespace {

ApplicationIconPixels filled(int side, std::uint32_t argb) {
    return {side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side) * side, argb)};
}

// The colour at the centre of the icon drawn at `side`.
QRgb centre(const QIcon& icon, int side) {
    return icon.pixmap(side, side).toImage().pixel(side / 2, side / 2);
}

TEST(BoardApplicationIconsTest, RowsPreferTheEntryIconAndLabelsTheRunningWindowsIcon) {
    quorvane::testing::qtTestApplication();
    QTemporaryDir folder;
    const QString entryFile = folder.filePath("editor.png");
    QImage green(24, 24, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(entryFile));

    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop(main, clock);
    SimInstallableApplication editor;
    editor.application.identifier = "org.example.Editor";
    editor.entryIcon = entryFile.toStdString();
    desktop.install(editor);
    SimInstallableApplication broken;
    broken.application.identifier = "org.example.Broken";
    broken.entryIcon = folder.filePath("missing.png").toStdString();
    desktop.install(broken);
    SimApplication running;
    running.identifier = "org.example.Editor";
    running.icons = {filled(16, 0xffff0000u), filled(32, 0xff0000ffu)};
    const std::int32_t editorPid = desktop.addApplication(running).pid();
    SimApplication other;
    other.identifier = "org.example.Other";
    other.icons = {filled(16, 0xffff0000u)};
    const std::int32_t otherPid = desktop.addApplication(other).pid();

    BoardApplicationIcons icons(desktop.applications());
    struct Case {
        const char* name;
        QIcon icon;
        std::optional<QRgb> colour;  // none: the null icon
    };
    const std::vector<Case> cases{
        {"row: the entry's file", icons.applicationIcon("org.example.Editor", editorPid, 16),
         qRgb(0, 255, 0)},
        {"label: the running window's icon",
         icons.runningApplicationIcon("org.example.Editor", editorPid, 16), qRgb(255, 0, 0)},
        {"label: the nearest size", icons.runningApplicationIcon("org.example.Editor", editorPid, 30),
         qRgb(0, 0, 255)},
        {"label: another application's process",
         icons.runningApplicationIcon("org.example.Editor", otherPid, 16), qRgb(0, 255, 0)},
        {"row: no entry, the window's icon", icons.applicationIcon("org.example.Other", otherPid, 16),
         qRgb(255, 0, 0)},
        {"a missing file", icons.applicationIcon("org.example.Broken", std::nullopt, 16), std::nullopt},
        {"unknown", icons.runningApplicationIcon("org.example.Unknown", 4242, 16), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.icon.isNull(), !c.colour.has_value());
        if (c.colour) {
            EXPECT_EQ(centre(c.icon, 16) & 0xffffff, *c.colour & 0xffffff);
        }
    }

    // The board's widgets fall back to our own icon; a label without a known icon draws its symbol.
    BoardApplicationIcons::setCurrent(&icons);
    EXPECT_FALSE(boardApplicationIcon("org.example.Unknown", std::nullopt, 16, false).isNull());
    EXPECT_TRUE(previewWindowIcon("org.example.Unknown", 4242, 16).isNull());
    EXPECT_EQ(centre(previewWindowIcon("org.example.Editor", editorPid, 16), 16) & 0xffffff, 0xff0000u);
    BoardApplicationIcons::setCurrent(nullptr);
    EXPECT_FALSE(boardApplicationIcon("org.example.Editor", editorPid, 16, true).isNull());
}

}  // namespace
}  // namespace quorvane
