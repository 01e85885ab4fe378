#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "async/Signal.h"
#include "ui/board/BoardQtLook.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardControlSectionModels.h"

class QToolButton;

namespace quorvane {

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
    QToolButton* arrangeButton() const { return arrange_; }
    QToolButton* pauseButton() const { return pause_; }
    QToolButton* themeButton() const { return theme_; }
    QToolButton* settingsButton() const { return settings_; }
    QToolButton* quitButton() const { return quit_; }

    // Applies the current state at once (the views otherwise follow on the next turn).
    void refresh();
    // Where the arrange icon's cross-fade is heading: 1 for the check mark (tests).
    double arrangedTarget() const;
    // Where the pause icon's morph is heading (1: the play triangle) and the title's cross-fade (1:
    // "Resume") (tests).
    double pausePlayTarget() const;
    double pauseTitleTarget() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followPause();
    void paintPause();

    std::shared_ptr<BoardControlSectionModels> models_;
    ProjectBoardView& board_;
    BoardControlBarModel& model_;
    BoardLayoutPickerButton* picker_ = nullptr;
    QToolButton* arrange_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* theme_ = nullptr;
    QToolButton* settings_ = nullptr;
    QToolButton* quit_ = nullptr;
    // 0 shows the arrow, 1 the check mark of an arranged layout.
    QtBoardTween* arranged_ = nullptr;
    // 0 shows the pause bars, 1 the play triangle; the title 0 "Pause", 1 "Resume".
    QtBoardTween* pausePlay_ = nullptr;
    QtBoardTween* pauseTitle_ = nullptr;
    BoardPauseIconState pauseIcon_;
    bool pauseUnderPointer_ = false;
    bool pauseHovered_ = false;
    bool pauseShownPaused_ = false;
    CoalescedRefresh refreshSoon_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
