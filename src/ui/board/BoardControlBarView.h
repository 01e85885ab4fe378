#pragma once

#include <QWidget>
#include <memory>

#include "async/Signal.h"
#include "ui/board/BoardQtLook.h"
#include "ui/models/BoardControlBar.h"
#include "ui/models/BoardLayoutPicker.h"

class QAbstractButton;
class QToolButton;

namespace quorvane {

class BoardLayoutPickerButton;

// The row of controls at the foot of the board: layout picker, arrange now, pause or resume, theme,
// settings and quit. Renders the models and forwards clicks; repaints once per event-loop turn.
class BoardControlBarView : public QWidget {
public:
    BoardControlBarView(ProjectBoardView& board, AppearancePreferenceSetting& appearance,
                        BoardWindowHandoff handoff, std::function<void()> quit, QWidget* parent = nullptr);
    ~BoardControlBarView() override;

    BoardLayoutPickerButton* layoutPicker() const { return picker_; }
    QToolButton* arrangeButton() const { return arrange_; }
    QToolButton* pauseButton() const { return pause_; }
    QToolButton* themeButton() const { return theme_; }
    QToolButton* settingsButton() const { return settings_; }
    QToolButton* quitButton() const { return quit_; }

    // Applies the current state at once (the views otherwise follow on the next turn).
    void refresh();

private:
    ProjectBoardView& board_;
    BoardControlBarModel model_;
    BoardLayoutPickerModel pickerModel_;
    BoardLayoutPickerButton* picker_ = nullptr;
    QToolButton* arrange_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* theme_ = nullptr;
    QToolButton* settings_ = nullptr;
    QToolButton* quit_ = nullptr;
    CoalescedRefresh refreshSoon_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
