#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "ui/models/BoardNotice.h"
#include "ui/models/BoardNoticeRowLook.h"

namespace quorvane {

class QtBoardTween;

// A dismissed notice on its way out: the picture of its row at the dismissal moves up and fades while
// the room it takes closes. It takes no input; `gone` runs once the motion has settled.
class BoardLeavingNotice : public QWidget {
public:
    BoardLeavingNotice(QPixmap picture, BoardNotice::Kind kind, std::function<void(BoardLeavingNotice*)> gone,
                       QWidget* parent = nullptr);

    // Starts the motion; an instant one ends at once.
    void leave(const BoardAnimation& animation);
    // The last in its stack leaves the gap below to what follows the stack.
    void setLast(bool last);

    BoardNotice::Kind kind() const { return kind_; }
    BoardNoticeLeaveLook look() const;
    const QtBoardTween& progress() const { return *progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPixmap picture_;
    BoardNotice::Kind kind_;
    std::function<void(BoardLeavingNotice*)> gone_;
    QtBoardTween* progress_ = nullptr;
    bool last_ = false;
    bool ended_ = false;
};

}  // namespace quorvane
