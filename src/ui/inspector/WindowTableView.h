#pragma once

#include <QTableView>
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

private:
    struct RowWidgets;
    void rebuildRows();
    const WindowDescriptor* descriptor(const WindowIdentifier& id) const;

    WorkspaceInspectorModel& inspector_;
    const WorkspaceInspectorSlots& slots_;
    WindowTableModel* model_;
    std::vector<WindowDescriptor> windows_;
    std::vector<std::unique_ptr<RowWidgets>> rows_;
    std::unordered_map<WindowIdentifier, std::shared_ptr<WindowLayoutControlModel>> layoutModels_;
};

}  // namespace quorvane
