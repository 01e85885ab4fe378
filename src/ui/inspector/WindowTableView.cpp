/*
 * Shows the managed windows as a table whose richer cells are real widgets laid over the item
 * model. refresh() copies the window list, makes rows from it, hands them to the model and then
 * writes the texts into the widgets; it rebuilds the widgets only when the set or order of windows
 * changed. The window list, the model's rows and the widget records are paired by position, so
 * they have to stay equally long and in the same order. Column fitting runs separately on resize,
 * font and style changes, and row heights are measured again after either path.
 */
#include "ui/inspector/WindowTableView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/AppRuntimeController.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/LiteralText.h"
#include "ui/inspector/InspectorStyle.h"
#include "ui/inspector/WindowLayoutControl.h"
#include "ui/inspector/WindowTableModel.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

QString tableText(const std::string& value) {
    return QString::fromStdString(value);
}

// The layout comes back through the reference parameter. rebuildRows() reuses one variable for its
// stacks, so widgets must be added to a stack before the next one is made.
QWidget* makeStack(int spacing, QVBoxLayout*& layout, QWidget* parent) {
    auto* widget = new QWidget(parent);
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(spacing);
    return widget;
}

// Narrows the columns `which` by up to `excess` pixels in all, none below its floor, each in proportion to
// what it has above its floor; what is left of the excess.
int narrowWindowTableColumns(std::array<int, window_table::columnCount>& widths,
                             const std::array<int, window_table::columnCount>& floors,
                             std::initializer_list<int> which, int excess) {
    // Example: widths 200, 100, 80 with floors 100, 50, 80 and an excess of 80. The room is 100 +
    // 50 + 0 = 150, the shares round down to 53, 26 and 0, and the one missing pixel comes from
    // the first column. The widths end at 146, 74, 80 and the result is 0.
    int room = 0;
    for (const int column : which) room += std::max(0, widths[column] - floors[column]);
    const int taken = std::min(excess, room);
    // This returns before the division when there is no room, and hands a zero or negative excess
    // back unchanged. A negative excess means the columns already fit.
    if (taken <= 0) return excess;
    int given = 0;
    for (const int column : which) {
        const int share = std::max(0, widths[column] - floors[column]) * taken / room;
        widths[column] -= share;
        given += share;
    }
    // The pixels the shares rounded away, one from each column that has one to spare.
    for (const int column : which)
        if (given < taken && widths[column] > floors[column]) {
            // One pass is enough. Each column that lost a fraction to rounding is still above its
            // floor, and the missing pixels are always fewer than those columns.
            --widths[column];
            ++given;
        }
    return excess - given;
}

}  // namespace

// Plain pointers for quick access in refresh(); the widgets belong to their Qt parents. One of
// projectMenu and projectLabel is filled, depending on whether a project slot was supplied, and
// proofActions stays null without its slot.
struct WindowTableView::RowWidgets {
    QWidget* application = nullptr;
    QLabel* applicationName = nullptr;
    QLabel* bundleIdentifier = nullptr;
    QLabel* sessionOnly = nullptr;
    QWidget* window = nullptr;
    QLabel* title = nullptr;
    QLabel* placement = nullptr;
    QWidget* project = nullptr;
    WindowTableCell* projectMenu = nullptr;
    QLabel* projectLabel = nullptr;
    QLabel* origin = nullptr;
    QLabel* routing = nullptr;
    WindowLayoutControl* layout = nullptr;
    WindowTableCell* proofActions = nullptr;
};

WindowTableView::WindowTableView(WorkspaceInspectorModel& model, const WorkspaceInspectorSlots& slots,
                                 QWidget* parent)
    : QTableView(parent), inspector_(model), slots_(slots), model_(new WindowTableModel(this)) {
    setObjectName(QStringLiteral("windowTable"));
    setModel(model_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSortingEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(60);
    for (int column = 0; column < window_table::columnCount; ++column) {
        const auto& spec = window_table::columns[column];
        // A column whose minimum equals its ideal width has nothing to give, so the user cannot
        // drag it.
        horizontalHeader()->setSectionResizeMode(
            column, spec.minimumWidth == spec.idealWidth ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    // This comes before the connection below, whose handler compares against the fitted widths.
    fitColumns();
    // The user narrows no column below its minimum, or below the width the fit gave it where that is less.
    QObject::connect(horizontalHeader(), &QHeaderView::sectionResized, this,
                     [this](int column, int, int size) {
                         if (fitting_ || column < 0 || column >= window_table::columnCount) return;
                         // With a minimum of 120 and a fitted width of 90, the user may go down to
                         // 90; with a fitted width of 150, down to 120. Setting the width emits
                         // the signal again, but then the size equals the minimum and the handler
                         // stops.
                         const int minimum = std::min(window_table::columns[column].minimumWidth,
                                                      fitted_[static_cast<std::size_t>(column)]);
                         if (size < minimum) setColumnWidth(column, minimum);
                     });
}

int WindowTableView::processColumnWidth() const {
    // The longest process id (the kernel's pid_max is at most 4194304) in the widest digit of the font the
    // cells draw it in.
    const QFontMetricsF digits(inspectorFont(InspectorTextStyle::monospacedCaption).resolve(font()),
                               viewport());
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, digits.horizontalAdvance(QChar(digit)));
    // The style insets a cell's text by the focus frame's margin and one more pixel on each side; the grid
    // line takes the cell's last pixel.
    const int margins =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
    // Example: a widest digit of 7.2 pixels gives 50.4, rounded up to 51; a focus margin of 2 and
    // a grid line add 2 * (2 + 1) + 1 = 7, so the column needs 58. A wider header wins.
    return std::max(static_cast<int>(std::ceil(7 * widest)) + margins,
                    horizontalHeader()->sectionSizeHint(window_table::pid));
}

void WindowTableView::fitColumns() {
    using window_table::columns;
    std::array<int, window_table::columnCount> widths{};
    std::array<int, window_table::columnCount> minimums{};
    std::array<int, window_table::columnCount> headers{};
    for (int column = 0; column < window_table::columnCount; ++column) {
        widths[column] = columns[column].idealWidth;
        minimums[column] = columns[column].minimumWidth;
        headers[column] = horizontalHeader()->sectionSizeHint(column);
    }
    // The process column is in neither list of narrowed columns, so its real need has to be in
    // place before the total is summed.
    widths[window_table::pid] = std::max(widths[window_table::pid], processColumnWidth());
    // The room beside a vertical scroll bar, whether or not one shows, so that its coming and going does not
    // fit the columns again.
    const int available = maximumViewportSize().width() -
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // Ideal widths of 900 in a room of 1000 give an excess of -100. Both narrowing calls then
    // leave the widths alone, and the spare room stays unused.
    int excess = 0;
    for (const int width : widths) excess += width;
    excess -= available;
    // First the columns that can be narrowed give back down to their minimum; then the text columns, which
    // wrap or elide, down to their headers. The fixed columns and the layout control keep their widths.
    namespace wt = window_table;
    excess = narrowWindowTableColumns(
        widths, minimums, {wt::application, wt::window, wt::project, wt::layout, wt::role, wt::frame},
        excess);
    // Only what the first pass could not take is passed on. A column whose header is wider than
    // its present width offers no room here. Any excess that still remains is dropped, and the
    // table is then wider than its viewport.
    narrowWindowTableColumns(widths, headers, {wt::application, wt::window, wt::project, wt::role, wt::frame},
                             excess);
    // An unchanged fit returns early, so widths the user dragged survive a resize that would not
    // alter the result.
    if (widths == fitted_) return;
    fitted_ = widths;
    // The resize handler ignores changes made under this flag, which keeps it from treating the
    // fit as the user's dragging.
    fitting_ = true;
    for (int column = 0; column < window_table::columnCount; ++column) setColumnWidth(column, widths[column]);
    fitting_ = false;
    // Wrapped text needs a different height at a new width, so this has to follow the width
    // changes.
    resizeRowsToContents();
}

void WindowTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

void WindowTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // Both changes can alter digit widths, margins and header sizes, which the fit is computed
    // from.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) fitColumns();
}

// Defined here because RowWidgets is complete only in this file, and the owning pointers need the
// full type to delete it.
WindowTableView::~WindowTableView() = default;

const WindowDescriptor* WindowTableView::descriptor(const WindowIdentifier& id) const {
    // The pointer leads into windows_ and is good only until the next refresh() replaces that
    // list, so callers should use it at once. Null means the window is no longer managed.
    for (const WindowDescriptor& window : windows_)
        if (window.id == id) return &window;
    return nullptr;
}

void WindowTableView::refresh() {
    AppRuntimeController& runtime = inspector_.runtime();
    // The list is replaced first because the rows are made from it, and the layout controls look
    // their descriptors up in it.
    windows_ = runtime.discovery().managedWindows().get();
    const auto& state = runtime.workspace().state();
    const WindowTableContext context{runtime.projectStore(), state.settledDisplaySnapshot.get(),
                                     state.routingDiagnostics.get(), inspector_.ownProcessIdentifier(),
                                     inspector_.projectCellsEnabled()};
    const auto previous = model_->rows().size();
    std::vector<WindowTableRow> rows = makeWindowTableRows(windows_, context);
    // This comparison has to come before setRows(), which overwrites the old ids. It applies the
    // same test as the model, by id and order, so the two agree on when a reset happens.
    bool sameWindows = previous == rows.size();
    for (std::size_t i = 0; sameWindows && i < rows.size(); ++i)
        sameWindows = model_->rows()[i].id == rows[i].id;
    model_->setRows(std::move(rows));
    // A model reset makes the view drop its cell widgets, so new ones are needed. With the same
    // windows the widgets are kept, along with focus and any open menu. The size test also catches
    // a widget list that does not match the model.
    if (!sameWindows || rows_.size() != model_->rows().size()) rebuildRows();

    const bool ready = inspector_.runtimeIsReady();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const WindowTableRow& row = model_->rows()[i];
        const WindowDescriptor& window = windows_[i];
        RowWidgets& w = *rows_[i];
        w.applicationName->setText(tableText(row.applicationName));
        w.bundleIdentifier->setText(tableText(row.bundleIdentifier));
        w.sessionOnly->setVisible(row.isSessionOnly);
        w.title->setText(tableText(row.title));
        w.placement->setText(tableText(row.placement));
        // Disabling the container disables whatever it holds, be it the menu or the plain label.
        w.project->setEnabled(row.projectCellEnabled);
        if (w.projectMenu != nullptr) w.projectMenu->show(row, window);
        if (w.projectLabel != nullptr) {
            w.projectLabel->setText(tableText(row.currentProject ? row.currentProject->name : "Unassigned"));
            w.projectLabel->setToolTip(literalToolTip(tableText(row.projectMenuHelp)));
        }
        // The line is hidden when there is no text, so it takes no space in the stack; the text is
        // cleared as well, so no old value lingers.
        w.origin->setVisible(row.originText.has_value());
        w.origin->setText(tableText(row.originText.value_or("")));
        w.routing->setVisible(row.routingText.has_value());
        w.routing->setText(tableText(row.routingText.value_or("")));
        w.layout->show(row.layout, ready);
        if (w.proofActions != nullptr) w.proofActions->show(row, window);
    }
    // Changed texts and hidden lines alter what each row needs, so heights are measured after
    // every cell is filled.
    resizeRowsToContents();
}

void WindowTableView::rebuildRows() {
    // Only the records are freed here; deleting the widgets is left to Qt.
    rows_.clear();
    // Collects the layout models of the windows still present, to replace the old map at the end.
    std::unordered_map<WindowIdentifier, std::shared_ptr<WindowLayoutControlModel>> kept;
    AppRuntimeController& runtime = inspector_.runtime();
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        const int r = static_cast<int>(i);
        // The id is copied because the callback below outlives this pass and the model's rows may
        // be replaced.
        const WindowIdentifier id = model_->rows()[i].id;
        auto w = std::make_unique<RowWidgets>();
        QVBoxLayout* layout = nullptr;

        w->application = makeStack(1, layout, viewport());
        w->applicationName =
            makeInspectorLabel({}, InspectorTextStyle::body, InspectorTone::primary, w->application);
        w->bundleIdentifier =
            makeInspectorLabel({}, InspectorTextStyle::caption, InspectorTone::secondary, w->application);
        w->sessionOnly =
            makeInspectorLabel(QString::fromUtf8(window_table::sessionOnlyText), InspectorTextStyle::caption2,
                               InspectorTone::orange, w->application);
        layout->addWidget(w->applicationName);
        layout->addWidget(w->bundleIdentifier);
        layout->addWidget(w->sessionOnly);
        setIndexWidget(model_->index(r, window_table::application), w->application);

        w->window = makeStack(3, layout, viewport());
        w->title = makeInspectorLabel({}, InspectorTextStyle::body, InspectorTone::primary, w->window);
        // The title gets at most two lines: with a line spacing of 16 the limit is 34 pixels. One
        // long title therefore cannot stretch its row without bound.
        w->title->setMaximumHeight(w->title->fontMetrics().lineSpacing() * 2 + 2);
        w->placement =
            makeInspectorLabel({}, InspectorTextStyle::caption2, InspectorTone::secondary, w->window);
        layout->addWidget(w->title);
        layout->addWidget(w->placement);
        setIndexWidget(model_->index(r, window_table::window), w->window);

        w->project = makeStack(3, layout, viewport());
        w->project->setObjectName(QStringLiteral("projectCell"));
        // The slot is optional. Without it a label shows the project name, and refresh() tells the
        // two cases apart by which pointer is null.
        if (slots_.projectMenu) {
            w->projectMenu = slots_.projectMenu(inspector_, w->project);
            layout->addWidget(w->projectMenu);
        } else {
            w->projectLabel =
                makeInspectorLabel({}, InspectorTextStyle::body, InspectorTone::primary, w->project);
            layout->addWidget(w->projectLabel);
        }
        w->origin =
            makeInspectorLabel({}, InspectorTextStyle::caption2, InspectorTone::secondary, w->project);
        w->routing =
            makeInspectorLabel({}, InspectorTextStyle::caption2, InspectorTone::secondary, w->project);
        layout->addWidget(w->origin);
        layout->addWidget(w->routing);
        setIndexWidget(model_->index(r, window_table::project), w->project);

        // The lookup inserts an empty pointer for an unknown id, which the next test turns into a
        // new model. A window that was already listed gets its old model back, so its error and
        // applying state outlive the rebuilt widget.
        auto& control = layoutModels_[id];
        if (!control)
            control = WindowLayoutControlModel::make(inspector_.main(), runtime.collaborators().workspace);
        kept.emplace(id, control);
        // The callback captures the id, not a row number or a pointer: rows move and the window
        // list is replaced, while a lookup by id finds the current descriptor or null.
        w->layout = new WindowLayoutControl(
            control, [this, id] { return descriptor(id); }, viewport());
        setIndexWidget(model_->index(r, window_table::layout), w->layout);

        if (slots_.proofActions) {
            w->proofActions = slots_.proofActions(inspector_, viewport());
            setIndexWidget(model_->index(r, window_table::proofActions), w->proofActions);
        }
        rows_.push_back(std::move(w));
    }
    // A window that left the table starts afresh when it comes back.
    layoutModels_ = std::move(kept);
}

// Labels that wrap grow taller as their column narrows, so each such cell is asked for its height
// at the present column width and the tallest wins. With a base height of 30 and a cell needing
// 48, the row becomes 48. The column widths must be set before rows are measured.
int WindowTableView::sizeHintForRow(int row) const {
    int height = QTableView::sizeHintForRow(row);
    for (int column = 0; column < window_table::columnCount; ++column) {
        const QWidget* cell = indexWidget(model_->index(row, column));
        if (cell != nullptr && cell->hasHeightForWidth())
            height = std::max(height, cell->heightForWidth(columnWidth(column)));
    }
    return height;
}

// A row outside the built widgets gives null, so callers may ask before the first refresh() or
// after the list has shrunk.
WindowLayoutControl* WindowTableView::layoutControl(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)]->layout
                                                            : nullptr;
}

QWidget* WindowTableView::projectCell(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)]->project
                                                            : nullptr;
}

}  // namespace quorvane
