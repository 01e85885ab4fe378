#pragma once

#include <QTableView>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/WindowDescriptor.h"
#include "ui/inspector/WorkspaceInspectorSlots.h"
#include "ui/models/WindowTableRow.h"

class QLabel;

namespace quorvane {

class WindowLayoutControl;
class WindowTableModel;

// The window table: one row per managed window, no sorting and no selection; the cells with several lines
// or controls are index widgets refreshed from the row models.
class WindowTableView : public QTableView {
public:
    WindowTableView(WorkspaceInspectorModel& model, const WorkspaceInspectorSlots& slots,
                    QWidget* parent = nullptr);
    ~WindowTableView() override;

    // Recomputes every row from the live windows and the store.
    void refresh();

    WindowTableModel& tableModel() const { return *model_; }
    WindowLayoutControl* layoutControl(int row) const;
    // The Project cell of a row (its menu, origin and routing lines).
    QWidget* projectCell(int row) const;

protected:
    // A row is as tall as its tallest cell, the cells whose lines wrap measured at their column's width.
    int sizeHintForRow(int row) const override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct RowWidgets;
    // The process column's width: its header, or seven digits in the cells' font and the style's margins.
    int processColumnWidth() const;
    // Every column at its ideal width where the table has the room; where it has not, the columns that can
    // narrow do so, so that all of them show without scrolling sideways.
    void fitColumns();
    void rebuildRows();
    const WindowDescriptor* descriptor(const WindowIdentifier& id) const;

    WorkspaceInspectorModel& inspector_;
    const WorkspaceInspectorSlots& slots_;
    WindowTableModel* model_;
    std::vector<WindowDescriptor> windows_;
    std::vector<std::unique_ptr<RowWidgets>> rows_;
    std::unordered_map<WindowIdentifier, std::shared_ptr<WindowLayoutControlModel>> layoutModels_;
    std::array<int, window_table::columnCount> fitted_{};
    bool fitting_ = false;
};

}  // namespace quorvane
