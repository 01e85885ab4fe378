#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "ui/models/BoardNotice.h"

class QAbstractButton;
class QLabel;

namespace quorvane {

class BoardProminentButton;

// One notice at the top of the board: its symbol, title and detail, a filled action button and a small
// dismiss button. The row only lays the notice out; the callbacks decide what the buttons do.
class BoardNoticeRow : public QWidget {
public:
    struct Style {
        bool isDark = false;
        QColor ink;
        bool reduceMotion = false;
    };

    BoardNoticeRow(BoardNotice notice, Style style, std::function<void()> action,
                   std::function<void()> dismiss, QWidget* parent = nullptr);

    const BoardNotice& notice() const { return notice_; }
    BoardProminentButton* actionButton() const { return actionButton_; }
    QAbstractButton* dismissButton() const { return dismissButton_; }
    QLabel* iconLabel() const { return icon_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BoardNotice notice_;
    Style style_;
    QLabel* icon_ = nullptr;
    BoardProminentButton* actionButton_ = nullptr;
    QAbstractButton* dismissButton_ = nullptr;
};

}  // namespace quorvane
