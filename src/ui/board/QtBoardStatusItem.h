#pragma once

#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "ui/models/BoardStatusItem.h"

namespace quorvane {

// The tray icon: a StatusNotifierItem when a watcher with a host is on the session bus, else an XEmbed
// icon (Qt chooses once per process). A left, right or middle click toggles the board. The icon is a dark
// glyph in a light outline (the desktop theme's pause icon while paused, when it has one); a new version
// adds a dot at the top-right corner.
class QtBoardStatusItem final : public BoardStatusItemShowing {
public:
    explicit QtBoardStatusItem(std::function<void()> activated);
    ~QtBoardStatusItem() override;

    void show(const BoardStatusItemLook& look) override;
    // A tray icon has no highlighted state here.
    void setHighlighted(bool) override {}
    // The XEmbed icon's rectangle when Qt knows it; none for a StatusNotifierItem.
    std::optional<Rect> iconRectangle() override;

    QSystemTrayIcon& trayIcon() { return *tray_; }
    const BoardStatusItemLook& look() const { return look_; }

private:
    std::unique_ptr<QSystemTrayIcon> tray_;
    BoardStatusItemLook look_;
};

// The tray icon's image for a look, `side` pixels square.
QIcon boardStatusItemIcon(const BoardStatusItemLook& look, int side = 32);

}  // namespace quorvane
