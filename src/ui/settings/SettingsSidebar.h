#pragma once

#include <QWidget>
#include <map>

#include "ui/models/SettingsTab.h"
#include "ui/settings/SettingsObservation.h"

class QLabel;
class QMenu;
class QVBoxLayout;

namespace quorvane {

class SettingsButton;
class SettingsRootModel;
class SettingsSearchField;
struct SettingsWindowContext;

// The settings window's left column: the name, the search, the pages (filtered by the search), the
// feedback row, the help menu and the installed version.
class SettingsSidebar : public QWidget {
public:
    SettingsSidebar(SettingsWindowContext& context, SettingsRootModel& root, QWidget* parent = nullptr);

    void refresh();
    SettingsSearchField* searchField() const { return search_; }
    SettingsButton* clearButton() const { return clear_; }
    // The row of `tab` while it is shown; none while the search hides it.
    SettingsButton* row(SettingsTab tab) const;
    QLabel* mainTitle() const { return mainTitle_; }
    QLabel* noMatches() const { return noMatches_; }
    SettingsButton* feedbackRow() const { return feedback_; }
    QMenu* helpMenu() const { return helpMenu_; }

private:
    SettingsWindowContext& context_;
    SettingsRootModel& root_;
    SettingsSearchField* search_;
    SettingsButton* clear_;
    QLabel* mainTitle_;
    QLabel* noMatches_;
    std::map<SettingsTab, SettingsButton*> rows_;
    SettingsButton* feedback_;
    QMenu* helpMenu_;
    QAction* rerunOnboarding_;
    SettingsObservation observation_;
};

}  // namespace quorvane
