/*
 * Serves the window rows to the table view as read-only text and tells the view how much changed
 * when a new list arrives. setRows() is the only way in: it chooses between a full reset, a data
 * change and silence, and the view's cell widgets depend on that choice. The other methods answer
 * from the stored rows and the column table. Columns whose content is a widget give no text here.
 */
#include "ui/inspector/WindowTableModel.h"

#include <algorithm>

#include "ui/LiteralText.h"
#include "ui/inspector/InspectorStyle.h"

namespace quorvane {

void WindowTableModel::setRows(std::vector<WindowTableRow> rows) {
    // Passing both end iterators makes lists of different length unequal. Order counts too: ids 5,
    // 7 becoming 7, 5 is a change of windows and leads to a reset, because cell widgets are tied
    // to row positions.
    const bool sameWindows =
        std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                   [](const WindowTableRow& a, const WindowTableRow& b) { return a.id == b.id; });
    if (!sameWindows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // Identical rows emit nothing, which spares the view a repaint on every poll of unchanged
    // state.
    if (rows == rows_) return;
    rows_ = std::move(rows);
    // The list cannot be empty here, since two empty lists are equal and returned above. Both
    // corner indexes are therefore valid.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, window_table::columnCount - 1));
}

int WindowTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for the children of a cell, and a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int WindowTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : window_table::columnCount;
}

QVariant WindowTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const WindowTableRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::FontRole) {
        // Digits of the process and the frame line up; the role is a caption.
        if (index.column() == window_table::pid || index.column() == window_table::frame)
            return inspectorFont(InspectorTextStyle::monospacedCaption);
        if (index.column() == window_table::role) return inspectorFont(InspectorTextStyle::caption);
        // An empty answer lets the view use its own font.
        return {};
    }
    if (role == Qt::ToolTipRole) {
        // The tooltip repeats the display text, so a cut-off cell can still be read in full. A
        // column without text stays without a tooltip.
        const QVariant shown = data(index, Qt::DisplayRole);
        return shown.isValid() ? QVariant(literalToolTip(shown.toString())) : shown;
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case window_table::pid:
            return QString::fromStdString(row.processIdentifier);
        case window_table::role:
            return QString::fromStdString(row.role);
        case window_table::frame:
            return QString::fromStdString(row.frame);
        case window_table::state:
            return QString::fromStdString(row.state);
        default:
            return {};
    }
}

QVariant WindowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= window_table::columnCount)
        return {};
    return QString::fromUtf8(window_table::columns[section].header);
}

Qt::ItemFlags WindowTableModel::flags(const QModelIndex& index) const {
    // Cells are enabled but neither selectable nor editable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace quorvane
