#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

#include "async/Signal.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {

// Runs `refresh` once per turn of the event loop after the board model changed, however many changes
// arrive; owned by the widget it refreshes (a child object), so it ends with it.
class BoardModelFollower final : public QObject {
public:
    BoardModelFollower(QObject* owner, ProjectBoardView& board, std::function<void()> refresh)
        : QObject(owner), refresh_(std::move(refresh)) {
        connection_ = board.subscribe([this] {
            if (scheduled_) return;
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                scheduled_ = false;
                refresh_();
            });
        });
    }

private:
    std::function<void()> refresh_;
    Connection connection_;
    bool scheduled_ = false;
};

}  // namespace quorvane
