/*
 * Shows a log as a flat list of styled lines. A source function produces the lines, refresh hands
 * them to the list model, and the delegate reads them back from the model to measure and paint
 * each row. The static factories bind this to a controller: one lambda reads its lists, another
 * clears them, and watches on those lists call refresh. The lambdas hold the controllers by
 * reference, so a controller must outlive its view.
 */
#include "ui/inspector/InspectorLogView.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "observation/WindowObservationController.h"
#include "ui/inspector/InspectorStyle.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

// The log's lines as a list model; the whole list is replaced when the controller's list changes.
class InspectorLogListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(std::vector<InspectorLogLine> lines) {
        // A reset makes the list drop its selection and scroll position, so an unchanged list must
        // not cause one. With equal lines the call ends here and the user's selection survives.
        if (lines == lines_) return;
        beginResetModel();
        lines_ = std::move(lines);
        endResetModel();
    }
    const std::vector<InspectorLogLine>& lines() const { return lines_; }

    int rowCount(const QModelIndex& parent) const override {
        // A valid parent is itself a line, and lines have no children in a flat list.
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return QString::fromStdString(lines_[static_cast<std::size_t>(index.row())].text);
    }
    // Gives the delegate the style, tone and symbol, which data does not offer through its roles.
    // The row isn't checked, so the index must be a valid one of this model.
    const InspectorLogLine& line(const QModelIndex& index) const {
        return lines_[static_cast<std::size_t>(index.row())];
    }

private:
    std::vector<InspectorLogLine> lines_;
};

namespace {

QFont lineFont(InspectorLogLineStyle style) {
    switch (style) {
        case InspectorLogLineStyle::label:
            return inspectorFont(InspectorTextStyle::callout);
        case InspectorLogLineStyle::caption:
            return inspectorFont(InspectorTextStyle::monospacedCaption);
        case InspectorLogLineStyle::caption2: {
            // The same fixed-width face as caption, taken down from 10 points to 9.
            QFont font = inspectorFont(InspectorTextStyle::monospacedCaption);
            font.setPointSizeF(9);
            return font;
        }
        case InspectorLogLineStyle::note:
            return inspectorFont(InspectorTextStyle::caption);
    }
    return {};
}

// Paints one line as its style says; an entry's first line keeps the entries' spacing above it.
class InspectorLogDelegate : public QStyledItemDelegate {
public:
    InspectorLogDelegate(const InspectorLogListModel& model, int entrySpacing, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), entrySpacing_(entrySpacing) {
        // Fonts and metrics are built once because sizeHint runs for row after row. The styles
        // must be listed in enumerator order without gaps, since sizeHint and paint use the
        // style's value as the index.
        for (const auto style : {InspectorLogLineStyle::label, InspectorLogLineStyle::caption,
                                 InspectorLogLineStyle::caption2, InspectorLogLineStyle::note}) {
            fonts_.push_back(lineFont(style));
            metrics_.emplace_back(fonts_.back());
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const InspectorLogLine& line = model_.line(index);
        const QFontMetrics& metrics = metrics_[static_cast<std::size_t>(line.style)];
        // Row 0 gets no gap, so the list does not open with blank space. paint makes the same
        // test; if the two differed, text would be squeezed or shifted within its row.
        const int top = line.startsEntry && index.row() > 0 ? entrySpacing_ : 0;
        int width = metrics.horizontalAdvance(QString::fromStdString(line.text));
        if (!line.symbol.empty()) width += metrics.height() + 4;
        // The sums match what paint uses. With a font height of 14 and a text width of 100, a line
        // with a symbol asks for 100 + 18 + 4 = 122. paint then insets by 2, draws a symbol 16
        // wide (14 + 2), leaves 4, and has exactly 100 left for the text.
        return {width + 4, top + metrics.height() + 2};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const InspectorLogLine& line = model_.line(index);
        const QWidget* widget = option.widget;
        const int top = line.startsEntry && index.row() > 0 ? entrySpacing_ : 0;
        QRect box = option.rect.adjusted(2, top, 0, 0);
        painter->save();
        // The box already leaves out the gap, so the highlight covers the line but not the space
        // above its entry.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(box, option.palette.color(QPalette::Highlight));
        painter->setFont(fonts_[static_cast<std::size_t>(line.style)]);
        // A tone is looked up in a widget's palette, so without a widget the option's plain text
        // colour stands in for it.
        const QColor color =
            widget ? inspectorToneColor(line.tone, *widget) : option.palette.color(QPalette::Text);
        if (!line.symbol.empty()) {
            const int side = box.height();
            paintSettingsSymbol(*painter, QString::fromStdString(line.symbol),
                                QRectF(box.left(), box.top(), side, side), color);
            box.setLeft(box.left() + side + 4);
        }
        painter->setPen(color);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(line.text));
        painter->restore();
    }

private:
    const InspectorLogListModel& model_;
    int entrySpacing_;
    // By style, in the enumeration's order.
    std::vector<QFont> fonts_;
    std::vector<QFontMetrics> metrics_;
};

}  // namespace

InspectorLogView::InspectorLogView(InspectorLog log, LinesSource lines, std::function<void()> clear,
                                   QWidget* parent)
    : QWidget(parent), source_(std::move(lines)), model_(new InspectorLogListModel(this)) {
    const InspectorLogFrame frame = inspectorLogFrame(log);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    caption_ = makeInspectorLabel(QString::fromUtf8(frame.caption), InspectorTextStyle::caption,
                                  InspectorTone::secondary, this);
    header->addWidget(caption_, 1);
    clear_ = SettingsButton::action(QString::fromUtf8(frame.clearTitle), false, this);
    clear_->setControlSize(SettingsControlSize::small);
    QObject::connect(clear_, &QAbstractButton::clicked, this, [clear = std::move(clear)] {
        if (clear) clear();
    });
    header->addWidget(clear_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    list_ = new QListView(this);
    list_->setModel(model_);
    // A view does not take ownership of its delegate, so the list is made its parent. The entry
    // spacing is fixed here for the life of the view.
    list_->setItemDelegate(new InspectorLogDelegate(*model_, frame.entrySpacing, list_));
    // Rows are laid out in batches, so a long log does not block the event loop in one go.
    list_->setLayoutMode(QListView::Batched);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFrameShape(QFrame::NoFrame);
    // A permanent bar keeps the width for the lines the same whether or not they overflow.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setMaximumHeight(frame.maximumHeight);
    list_->viewport()->setAutoFillBackground(false);
    auto* copy = new QAction(QStringLiteral("Copy"), list_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the list itself has focus, so several logs in one window do
    // not compete for the same keys.
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, this,
                     [this] { QApplication::clipboard()->setText(selectedText()); });
    list_->addAction(copy);
    // The menu is made of the list's own actions, so the one Copy action serves both the shortcut
    // and the right click.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(list_);
    refresh();
}

void InspectorLogView::refresh() {
    model_->setLines(source_());
    // The list is only as tall as its lines, up to its cap.
    int height = 0;
    // Measuring stops once the cap is reached, so a long log costs no more than the rows that fit.
    // With a cap of 100 and rows of 18, it stops after six rows at 108, and the minimum below
    // becomes 100; two rows give 36 plus the frame.
    for (int row = 0; row < model_->rowCount({}) && height < list_->maximumHeight(); ++row)
        height += list_->sizeHintForRow(row);
    list_->setMinimumHeight(std::min(height + 2 * list_->frameWidth(), list_->maximumHeight()));
}

const std::vector<InspectorLogLine>& InspectorLogView::lines() const {
    return model_->lines();
}

QString InspectorLogView::selectedText() const {
    // The selection model reports rows in the order of its ranges, not of the list, hence the
    // sort. With nothing selected the result is an empty string.
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const QModelIndex& index : selected) texts.push_back(index.data().toString());
    return texts.join(QLatin1Char('\n'));
}

InspectorLogView* InspectorLogView::controlOperations(WindowControlController& control, QWidget* parent) {
    auto* view = new InspectorLogView(
        InspectorLog::controlOperations, [&control] { return controlLogLines(control.results().get()); },
        [&control] { control.clearResults(); }, parent);
    // The constructor has already filled the list once; this watch covers later changes. It can
    // capture the bare view pointer because the subscription ends with the view.
    view->observations().watch(control.results(), [view] { view->refresh(); });
    return view;
}

InspectorLogView* InspectorLogView::projectSwitches(
    WorkspaceController& workspace, std::function<std::string(const ProjectSwitchResult&)> switchText,
    QWidget* parent) {
    // The source is called on every refresh, so it keeps switchText for itself instead of
    // referring to the parameter, which is gone once this function returns.
    auto* view = new InspectorLogView(
        InspectorLog::projectSwitches,
        [&workspace, switchText = std::move(switchText)] {
            return switchLogLines(workspace.state().results.get(), switchText);
        },
        [&workspace] { workspace.clearSwitchResults(); }, parent);
    view->observations().watch(workspace.state().results, [view] { view->refresh(); });
    return view;
}

InspectorLogView* InspectorLogView::observation(WindowObservationController& observation, QWidget* parent) {
    auto* view = new InspectorLogView(
        InspectorLog::observation,
        [&observation] {
            return observationLogLines(observation.events().get(), observation.issues().get());
        },
        [&observation] { observation.clearEvents(); }, parent);
    // Events and issues are merged into one list of lines, so a change to either has to rebuild
    // it.
    view->observations().watch(observation.events(), [view] { view->refresh(); });
    view->observations().watch(observation.issues(), [view] { view->refresh(); });
    return view;
}

}  // namespace quorvane
