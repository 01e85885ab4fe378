/*
 * Builds the strip of notices shown on the board, the content of the window actions popover, and
 * the factories that create the control bar and the notices over shared models. Changes of the
 * board, the updates and the crash reports only request a refresh; the strip then compares the
 * current notices with those it last showed and replaces just the rows that differ. A dismissed
 * row is swapped for a picture of itself that leaves under animation, while relayout keeps rows
 * and pictures in one fixed order.
 */
#include "ui/board/BoardControlSections.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

#include "app/AppRuntimeController.h"
#include "app/AppUpdateController.h"
#include "app/CrashReportCenter.h"
#include "ui/board/BoardApplicationIcons.h"
#include "ui/board/BoardControlBarView.h"
#include "ui/board/BoardLeavingNotice.h"
#include "ui/board/BoardNoticeRow.h"
#include "ui/board/BoardWindowActionsView.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {

BoardNoticesView::BoardNoticesView(std::shared_ptr<BoardControlSectionModels> models, QWidget* parent)
    : QWidget(parent), models_(std::move(models)), refreshSoon_(this, [this] { refresh(); }) {
    // No spacing of its own: a leaving notice gives up its gap together with its height.
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);
    const auto& c = models_->board.runtime().collaborators();
    // Either controller may be null; the strip then gets no change signal from that side and still
    // follows the board.
    if (c.updates != nullptr)
        connections_.push_back(c.updates->subscribe([this] { refreshSoon_.request(); }));
    if (c.crashReports != nullptr)
        connections_.push_back(c.crashReports->subscribe(
            [this](const std::optional<CrashSummary>&) { refreshSoon_.request(); }));
    connections_.push_back(models_->board.subscribe([this] { refreshSoon_.request(); }));
    // The first fill runs directly, so existing notices have their rows when the constructor
    // returns.
    refresh();
}

void BoardNoticesView::refresh() {
    ProjectBoardView& board = models_->board;
    const std::vector<BoardNotice> notices = boardNotices(board);
    const bool dark = board.isDarkAppearance();
    // Nothing to do when notices and appearance are unchanged. This also absorbs the requested
    // refresh that arrives after dismiss() has already refreshed. The appearance counts because
    // ink and icon colours are fixed when a row is built.
    if (notices == shown_ && dark == shownDark_ && rows_.size() == notices.size()) return;
    const bool sameLook = dark == shownDark_;
    shown_ = notices;
    shownDark_ = dark;
    // Rows that still show the same notice stay as they are; the rest go.
    std::vector<BoardNoticeRow*> kept;
    // The pictures are collected here and started only after relayout, when rows_ no longer holds
    // the rows being deleted and each picture has its place in the stack.
    std::vector<BoardLeavingNotice*> started;
    for (BoardNoticeRow* row : rows_) {
        const BoardNotice::Kind kind = row->notice().kind;
        if (sameLook && std::find(notices.begin(), notices.end(), row->notice()) != notices.end()) {
            kept.push_back(row);
            continue;
        }
        // A row leaves with motion only when its kind is gone altogether. If an update notice is
        // replaced by another update notice, the kind is still present, so the old row is dropped
        // at once and a new one takes its place.
        const bool gone = std::none_of(notices.begin(), notices.end(),
                                       [kind](const BoardNotice& notice) { return notice.kind == kind; });
        if (gone && dismissing_ == kind) started.push_back(leavingPicture(*row));
        row->hide();
        // Deletion is deferred because the row's own dismiss callback can be what led here; the
        // row must outlive that call.
        row->deleteLater();
    }
    rows_.clear();
    // White ink on the dark board, a dark grey of white level 0.15 on the light one.
    const QColor ink = dark ? QColor(Qt::white) : QColor::fromRgbF(0.15f, 0.15f, 0.15f);
    // Walking the notices rather than the old rows gives rows_ the order of the notices, with kept
    // rows reused and the others built anew.
    for (const BoardNotice& notice : notices) {
        const auto same = std::find_if(kept.begin(), kept.end(), [&notice](const BoardNoticeRow* row) {
            return row->notice() == notice;
        });
        if (same != kept.end()) {
            rows_.push_back(*same);
            continue;
        }
        const BoardNotice::Kind kind = notice.kind;
        auto* row = new BoardNoticeRow(
            notice, {dark, ink, board.environment().reduceMotion},
            [this, kind] { models_->notices.act(kind); }, [this, kind] { dismiss(kind); }, this);
        row->iconLabel()->setPixmap(
            boardSymbolIcon(notice.symbol, qtColor(boardColor(BoardPaletteRole::secondary, dark)))
                .pixmap(22, 22));
        rows_.push_back(row);
    }
    relayout();
    const BoardAnimation animation = boardNoticeLeaveAnimation(board.environment().reduceMotion);
    for (BoardLeavingNotice* leaving : started) leaving->leave(animation);
}

// Marks the kind while the models drop the notice, then refreshes synchronously. Subscriptions
// only request a later refresh, and by then the mark is cleared, so without the direct call the
// row would vanish without its animation.
void BoardNoticesView::dismiss(BoardNotice::Kind kind) {
    // The dismissal's change of the controllers is what makes the row leave with motion.
    dismissing_ = kind;
    models_->notices.dismiss(kind);
    refresh();
    dismissing_.reset();
}

// Grabs the row while it is still showing, so this must run before the row is hidden. The callback
// takes the picture out of leaving_ before relayout, which would otherwise add it to the stack
// again, and defers the deletion because the picture is what calls it.
BoardLeavingNotice* BoardNoticesView::leavingPicture(BoardNoticeRow& row) {
    const auto gone = [this](BoardLeavingNotice* leaving) {
        std::erase(leaving_, leaving);
        leaving->deleteLater();
        relayout();
    };
    auto* leaving = new BoardLeavingNotice(row.grab(), row.notice().kind, gone, this);
    leaving_.push_back(leaving);
    return leaving;
}

// Empties the layout and fills it again. Deleting a layout item leaves its widget alive, since the
// widgets belong to this view. Within a kind the live rows come before the leaving pictures, and
// the view hides itself when neither is left.
void BoardNoticesView::relayout() {
    auto* stack = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = stack->takeAt(0)) delete item;
    std::vector<QWidget*> order;
    for (const BoardNotice::Kind kind :
         {BoardNotice::Kind::updateAvailable, BoardNotice::Kind::crashReport}) {
        for (BoardNoticeRow* row : rows_)
            if (row->notice().kind == kind) order.push_back(row);
        for (BoardLeavingNotice* leaving : leaving_)
            if (leaving->kind() == kind) order.push_back(leaving);
    }
    for (QWidget* widget : order) {
        const bool last = widget == order.back();
        stack->addWidget(widget);
        widget->show();
        // A picture is told whether it is last instead of getting a fixed spacing after it,
        // because its gap has to shrink with it. A live update row above a leaving crash report
        // gives the row, 8 points, then the picture with last set.
        if (auto* leaving = dynamic_cast<BoardLeavingNotice*>(widget)) {
            leaving->setLast(last);
        } else if (!last) {
            stack->addSpacing(8);
        }
    }
    setVisible(!order.empty());
}

namespace {

// Owns the menu's model and shows its current menu; rebuilt once per turn after a change of the board.
class WindowActionsPopoverContent : public QWidget {
public:
    // The descriptor is a copy taken when the content is made; each rebuild asks the model for the
    // actions of that same copy.
    WindowActionsPopoverContent(ProjectBoardView& board, WindowDescriptor window)
        : board_(board),
          window_(std::move(window)),
          model_(board, board.operations(), {}),
          refreshSoon_(this, [this] { rebuild(); }) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        connection_ = board_.subscribe([this] { refreshSoon_.request(); });
        rebuild();
    }

private:
    void rebuild() {
        // The old menu is hidden at once so that it takes no room beside the new one, and deleted
        // later because one of its own actions may have caused the rebuild.
        if (view_ != nullptr) {
            view_->hide();
            view_->deleteLater();
        }
        const bool dark = board_.isDarkAppearance();
        view_ = new BoardWindowActionsView(
            model_.actions(window_),
            boardApplicationIcon(window_.bundleIdentifier, window_.processIdentifier, 22, dark),
            [dark](ProjectColor colour) { return qtColor(projectColor(colour, dark)); }, this);
        layout()->addWidget(view_);
    }

    ProjectBoardView& board_;
    WindowDescriptor window_;
    BoardWindowActionsModel model_;
    QWidget* view_ = nullptr;
    CoalescedRefresh refreshSoon_;
    Connection connection_;
};

}  // namespace

WindowActionsContent boardWindowActionsContent() {
    return [](ProjectBoardView& board, const WindowDescriptor& window) -> QWidget* {
        return new WindowActionsPopoverContent(board, window);
    };
}

void addBoardControlSections(BoardSectionWidgets& sections, BoardControlSectionsContext context) {
    // One set of models per board while any of its section widgets lives; a rebuild creates the new
    // widgets before the old ones go, so the set carries over.
    using Registry = std::unordered_map<const ProjectBoardView*, std::weak_ptr<BoardControlSectionModels>>;
    // Both factories hold copies of modelsFor, and the shared pointers make those copies use one
    // registry and one context. The appearance setting inside the context is a reference, so it
    // must outlive the factories.
    auto registry = std::make_shared<Registry>();
    auto shared = std::make_shared<BoardControlSectionsContext>(std::move(context));
    auto modelsFor = [registry, shared](ProjectBoardView& board) {
        // The registry holds weak pointers, so the widgets alone keep a set alive. Dropping dead
        // entries first keeps the map from growing as boards come and go.
        std::erase_if(*registry, [](const auto& entry) { return entry.second.expired(); });
        if (auto found = registry->find(&board); found != registry->end()) {
            if (auto models = found->second.lock()) return models;
        }
        auto models = std::make_shared<BoardControlSectionModels>(board, shared->appearance, shared->handoff,
                                                                  shared->quit);
        (*registry)[&board] = models;
        return models;
    };
    sections.controlBar = [modelsFor](ProjectBoardView& board, QWidget* parent) -> QWidget* {
        return new BoardControlBarView(modelsFor(board), parent);
    };
    sections.notices = [modelsFor](ProjectBoardView& board, QWidget* parent) -> QWidget* {
        return new BoardNoticesView(modelsFor(board), parent);
    };
}

}  // namespace quorvane
