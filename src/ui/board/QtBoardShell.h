#pragma once

#include <memory>

#include "ui/board/ProjectBoardWidget.h"
#include "ui/board/QtBoardInput.h"
#include "ui/models/BoardMenuBarController.h"

namespace quorvane {

class QtBoardStatusItem;

// The tray icon and the board on Qt: the presenter over the tray icon, the popup panel and its input.
// Main thread.
class QtBoardShell final : public BoardPanelHosting {
public:
    struct Collaborators {
        AppRuntimeController& runtime;
        SettingsRouter& router;
        AppearancePreferenceSetting& appearance;
        DesktopAppearanceReading& desktopAppearance;
        ScreenListing& screens;
        PointerLocating& pointer;
        TimerScheduling& timers;
        Executor& main;
    };

    QtBoardShell(Collaborators collaborators, BoardSectionWidgets sections);
    ~QtBoardShell() override;

    BoardMenuBarController& presenter() { return *presenter_; }
    QtBoardStatusItem& statusItem() { return *statusItem_; }

    std::unique_ptr<BoardPanelWindowing> makePanelWindow(ProjectBoardView& board, const Rect& frame) override;

private:
    DesktopAppearanceReading& desktopAppearance_;
    BoardSectionWidgets sections_;
    QtBoardInput input_;
    std::unique_ptr<QtBoardStatusItem> statusItem_;
    std::unique_ptr<BoardMenuBarController> presenter_;
};

}  // namespace quorvane
