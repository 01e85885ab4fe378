#pragma once

#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "ui/models/BoardStatusItem.h"

namespace quorvane {

// The tray icon: a StatusNotifierItem when a watcher with a host is on the session bus, else an XEmbed
// icon. The toolkit picks the kind as the icon is made (once per process), so it is made only when told,
// once the tray host watch has decided (`SystemTrayHostWatch`); the look shown before waits for it. A
// left, right or middle click toggles the board. The icon is a dark
// glyph in a light outline (the desktop theme's pause icon while paused, when it has one); a new version
// adds a dot at the top-right corner.
class QtBoardStatusItem final : public BoardStatusItemShowing {
public:
    explicit QtBoardStatusItem(std::function<void()> activated);
    ~QtBoardStatusItem() override;

    // Makes the toolkit's icon, showing the last look shown; once.
    void makeIcon();

    void show(const BoardStatusItemLook& look) override;
    // A tray icon has no highlighted state here.
    void setHighlighted(bool) override {}
    // The XEmbed icon's rectangle when Qt knows it; none for a StatusNotifierItem or before the icon is made.
    std::optional<Rect> iconRectangle() override;

    const BoardStatusItemLook& look() const { return look_; }

private:
    void apply();

    std::function<void()> activated_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    BoardStatusItemLook look_;
    bool shown_ = false;
};

// The tray icon's image for a look, `side` pixels square.
QIcon boardStatusItemIcon(const BoardStatusItemLook& look, int side = 32);

}  // namespace quorvane
