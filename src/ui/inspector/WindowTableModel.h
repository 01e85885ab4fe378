#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "ui/models/WindowTableRow.h"

namespace quorvane {

// The item model of the window table: one row model per managed window, the plain cells as text. The
// cells with controls are index widgets of the view.
class WindowTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Resets the model when the windows changed, else tells the view every cell changed.
    void setRows(std::vector<WindowTableRow> rows);
    const std::vector<WindowTableRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<WindowTableRow> rows_;
};

}  // namespace quorvane
