#pragma once

#include <QPushButton>
#include <QWidget>
#include <vector>

#include "ui/models/BoardSavedWindowRecords.h"

class QToolButton;
class QVBoxLayout;

namespace quorvane {

// A disconnected record in its project's tile: the application's icon faded, the title, the
// disconnected mark and a forget button.
class BoardSavedRecordRowView : public QWidget {
public:
    BoardSavedRecordRowView(BoardSavedRecordsModel& model, BoardSavedRecordRow row, QIcon applicationIcon,
                            QWidget* parent = nullptr);

    QToolButton* forgetButton() const { return forget_; }
    // The forget button follows whether the board can forget records.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BoardSavedRecordsModel& model_;
    BoardSavedRecordRow row_;
    QToolButton* forget_ = nullptr;
};

// A tile's saved-window rows, one per disconnected record of the project, below its window cards;
// rebuilt only when the records shown change.
class BoardSavedRecordList : public QWidget {
public:
    BoardSavedRecordList(BoardSavedRecordsModel& model, ProjectID project, bool dark,
                         QWidget* parent = nullptr);

    const std::vector<BoardSavedRecordRowView*>& rows() const { return views_; }
    void sync();

private:
    BoardSavedRecordsModel& model_;
    ProjectID project_;
    bool dark_;
    QVBoxLayout* column_ = nullptr;
    std::vector<BoardSavedRecordRow> shown_;
    std::vector<BoardSavedRecordRowView*> views_;
};

// "Forget disconnected windows" above a tile's list: forgets all of the project's disconnected records.
class BoardForgetAllButton : public QPushButton {
public:
    BoardForgetAllButton(BoardSavedRecordsModel& model, ProjectID project, QWidget* parent = nullptr);

    // Enabled while the board can forget records; an hourglass while a forget-all runs.
    void refresh();

private:
    BoardSavedRecordsModel& model_;
    ProjectID project_;
};

}  // namespace quorvane
