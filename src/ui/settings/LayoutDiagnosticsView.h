#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <vector>

#include "ui/models/LayoutDiagnosticsModel.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsObservation.h"

class QVBoxLayout;

namespace quorvane {

class AppRuntimeController;
class ProjectLayoutController;
class ProjectStore;
class SettingsDisclosureGroup;

// The newest layout pass's summary above a collapsible list of the kept passes, each with its display
// notes and window lines, and the action that clears them. Follows the layout controller live.
class LayoutDiagnosticsView : public QWidget {
public:
    LayoutDiagnosticsView(ProjectStore& store, ProjectLayoutController& controller,
                          QWidget* parent = nullptr);
    // The view over the runtime's store and its workspace's layout controller; none while the workspace
    // has no layout controller.
    static LayoutDiagnosticsView* forRuntime(AppRuntimeController& runtime, QWidget* parent);

    QLabel* summaryLabel() const { return summary_; }
    QLabel* groupTitleLabel() const { return groupTitle_; }
    SettingsDisclosureGroup* group() const { return group_; }
    // Present while the group is open.
    SettingsButton* clearButton() const { return clear_; }
    QLabel* emptyLabel() const { return empty_; }
    QScrollArea* passList() const { return scroll_; }
    // The pass entries built so far (they are built as the list scrolls), newest first.
    std::vector<QWidget*> builtEntries() const;

    // One label per line, styled by the line's style and tone.
    static QLabel* makeLine(const LayoutDiagnosticsLine& line, QWidget* parent);

private:
    ProjectStore& store_;
    ProjectLayoutController& controller_;
    SettingsObservation observation_;
    QLabel* summary_;
    QLabel* groupTitle_;
    SettingsDisclosureGroup* group_;
    QPointer<SettingsButton> clear_;
    QPointer<QLabel> empty_;
    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> entries_;
    std::size_t builtCount_ = 0;

    QWidget* makeGroupContent();
    void refresh();
    void rebuildEntries();
    static constexpr std::size_t entriesPerPage = 5;
    // Builds the next page of entries when none is built yet or the list is scrolled near its end.
    void buildMoreEntries();
};

}  // namespace quorvane
