#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "async/Signal.h"
#include "ui/board/BoardQtLook.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardControlSectionModels.h"

namespace quorvane {

class BoardButton;
class BoardLayoutPickerButton;
class QtBoardTween;

// The row of controls at the foot of the board: layout picker, arrange now, pause or resume, theme,
// settings and quit. Renders the models and forwards clicks; repaints once per event-loop turn.
class BoardControlBarView : public QWidget {
public:
    explicit BoardControlBarView(std::shared_ptr<BoardControlSectionModels> models,
                                 QWidget* parent = nullptr);
    ~BoardControlBarView() override;

    BoardLayoutPickerButton* layoutPicker() const { return picker_; }
    BoardButton* arrangeButton() const { return arrange_; }
    BoardButton* pauseButton() const { return pause_; }
    BoardButton* themeButton() const { return theme_; }
    BoardButton* settingsButton() const { return settings_; }
    BoardButton* quitButton() const { return quit_; }

    // Applies the current state at once (the views otherwise follow on the next turn).
    void refresh();
    // Where the arrange icon's cross-fade is heading: 1 for the check mark (tests).
    double arrangedTarget() const;
    // Where the pause icon's morph is heading (1: the play triangle) and the title's cross-fade (1:
    // "Resume") (tests).
    double pausePlayTarget() const;
    double pauseTitleTarget() const;
    // The hover animation of an icon button's symbol (arrange, theme, settings or quit): 0 at rest, 1
    // hovered (tests).
    const QtBoardTween& iconHover(const BoardButton* button) const;
    // The theme icon's toggle (1: the sun shows) and its swap to the filled moon (1) (tests).
    const QtBoardTween& themeToggle() const { return *themeSecond_; }
    const QtBoardTween& themeSwap() const { return *themeSwap_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct IconHover {
        BoardButton* button = nullptr;
        QtBoardTween* hover = nullptr;
        bool underPointer = false;
    };

    void followPause();
    void paintPause();
    // Moves each icon's hover and the theme icon's toggle towards the current state.
    void followIcons();
    void paintIcons();
    void paintArrange();
    BoardIconGesture gestureOf(const BoardButton* button) const;

    std::shared_ptr<BoardControlSectionModels> models_;
    ProjectBoardView& board_;
    BoardControlBarModel& model_;
    BoardLayoutPickerButton* picker_ = nullptr;
    BoardButton* arrange_ = nullptr;
    BoardButton* pause_ = nullptr;
    BoardButton* theme_ = nullptr;
    BoardButton* settings_ = nullptr;
    BoardButton* quit_ = nullptr;
    // 0 shows the arrow, 1 the check mark of an arranged layout.
    QtBoardTween* arranged_ = nullptr;
    // 0 shows the pause bars, 1 the play triangle; the title 0 "Pause", 1 "Resume".
    QtBoardTween* pausePlay_ = nullptr;
    QtBoardTween* pauseTitle_ = nullptr;
    // Arrange, theme, settings and quit, in this order.
    std::array<IconHover, 4> iconHovers_{};
    // The theme icon: 0 the moon, 1 the sun; its moon swaps to the filled moon while hovered.
    QtBoardTween* themeSecond_ = nullptr;
    QtBoardTween* themeSwap_ = nullptr;
    BoardPauseIconState pauseIcon_;
    bool pauseUnderPointer_ = false;
    bool pauseHovered_ = false;
    bool pauseShownPaused_ = false;
    CoalescedRefresh refreshSoon_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
