#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quorvane {

class ProjectBoardView;

// Stands in for the notices and the strip while the window manager's trust is missing.
class BoardAccessPromptWidget final : public QWidget {
public:
    explicit BoardAccessPromptWidget(ProjectBoardView& board, QWidget* parent = nullptr);
    QPushButton* checkAgainButton() const { return checkAgain_; }

private:
    QPushButton* checkAgain_ = nullptr;
};

// The row under the strip once the board has been busy for a while: a spinner and what runs.
class BoardBusyStatusWidget final : public QWidget {
public:
    explicit BoardBusyStatusWidget(ProjectBoardView& board, QWidget* parent = nullptr);
    QString text() const;

private:
    void refresh();

    ProjectBoardView& board_;
    QLabel* label_ = nullptr;
};

}  // namespace quorvane
