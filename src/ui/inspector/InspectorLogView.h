#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/models/InspectorLogLines.h"
#include "ui/settings/SettingsObservation.h"

class QLabel;
class QListView;

namespace quorvane {

class InspectorLogListModel;
class SettingsButton;
class WindowControlController;
class WindowObservationController;
class WorkspaceController;

// The body of one of the inspector's logs: its caption and clear button above a list of capped height whose
// lines are painted only when scrolled into view; lines can be selected and copied (Ctrl+C). Follows the
// controller's list live.
class InspectorLogView : public QWidget {
public:
    using LinesSource = std::function<std::vector<InspectorLogLine>()>;

    InspectorLogView(InspectorLog log, LinesSource lines, std::function<void()> clear,
                     QWidget* parent = nullptr);

    static InspectorLogView* controlOperations(WindowControlController& control, QWidget* parent = nullptr);
    static InspectorLogView* projectSwitches(
        WorkspaceController& workspace, std::function<std::string(const ProjectSwitchResult&)> switchText,
        QWidget* parent = nullptr);
    static InspectorLogView* observation(WindowObservationController& observation, QWidget* parent = nullptr);

    void refresh();
    // Subscriptions that end with the view.
    SettingsObservation& observations() { return observation_; }

    const std::vector<InspectorLogLine>& lines() const;
    QListView* list() const { return list_; }
    SettingsButton* clearButton() const { return clear_; }
    QLabel* caption() const { return caption_; }
    // The selected lines' texts, one per line, in list order.
    QString selectedText() const;

private:
    LinesSource source_;
    QLabel* caption_;
    SettingsButton* clear_;
    QListView* list_;
    InspectorLogListModel* model_;
    SettingsObservation observation_;
};

}  // namespace quorvane
