#pragma once

#include <QWidget>

class QLabel;

namespace quorvane {

class SettingsButton;
class WorkspaceInspectorModel;

// The scan row of the windows block: the last scan's summary, the display count, the progress while a
// scan runs and "Scan windows".
class WindowScanPanel : public QWidget {
public:
    WindowScanPanel(WorkspaceInspectorModel& model, QWidget* parent = nullptr);
    void refresh();

    QLabel* summary() const { return summary_; }
    QLabel* displayCount() const { return displayCount_; }
    QWidget* progress() const { return progress_; }
    SettingsButton* scanButton() const { return scan_; }

private:
    WorkspaceInspectorModel& model_;
    QLabel* summary_;
    QLabel* displayCount_;
    QWidget* progress_;
    SettingsButton* scan_;
};

// The placeholder shown instead of the table while no window is managed.
class EmptyWindowListView : public QWidget {
public:
    explicit EmptyWindowListView(QWidget* parent = nullptr);
    void setDescription(const QString& text);
    QLabel* description() const { return description_; }

private:
    QLabel* description_;
};

}  // namespace quorvane
