#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "async/Signal.h"
#include "platform/Uuid.h"
#include "ui/models/ArrangementEditorRowModel.h"
#include "ui/models/DisplayArrangementControls.h"

class QComboBox;
class QLabel;
class QMenu;
class QMessageBox;
class QVBoxLayout;

namespace quorvane {

class ArrangementEditorRow;
class SettingsButton;
class SettingsDisclosureGroup;
class SettingsTextField;
class SettingsToggleRow;
struct SettingsPageReporting;

// The "Displays & saved setups" section: automatic restoration, the saved setups with their rows, the
// advanced options (display identities, project destinations) and the result line. Binds the controls'
// model; every decision is the model's.
class DisplayArrangementControlsView : public QWidget {
public:
    // Withdraws what it reported: a collapsed section holds no draft and runs nothing the page waits for.
    ~DisplayArrangementControlsView() override;
    DisplayArrangementControlsView(AppRuntimeController& runtime, SettingsPageReporting* reports,
                                   QWidget* parent = nullptr);

    DisplayArrangementControls& controls() const { return *controls_; }
    QLabel* statusLine() const { return status_; }
    SettingsToggleRow* automaticToggle() const { return automatic_; }
    QLabel* currentSetupName() const { return currentName_; }
    QLabel* currentSetupText() const { return currentText_; }
    SettingsTextField* nameField() const { return nameField_; }
    SettingsButton* clearNameButton() const { return clearName_; }
    SettingsButton* saveButton() const { return save_; }
    QLabel* resultLine() const { return result_; }
    SettingsDisclosureGroup* advancedGroup() const { return advanced_; }
    // Newest layout, by arrangement id.
    ArrangementEditorRow* row(const Uuid& arrangement) const;
    std::size_t rowCount() const { return rows_.size(); }
    // Present while the advanced group (and for identities its inner group) is open.
    SettingsDisclosureGroup* identitiesGroup() const;
    QWidget* identitiesContent() const;
    std::vector<QComboBox*> projectPickers() const;

private:
    std::shared_ptr<DisplayArrangementControls> controls_;
    SettingsPageReporting* reports_;
    int reportsPage_ = 0;
    Connection connection_;
    QLabel* status_;
    SettingsToggleRow* automatic_;
    QLabel* currentName_;
    QLabel* currentText_;
    QWidget* editor_;
    SettingsTextField* nameField_;
    SettingsButton* clearName_;
    SettingsButton* save_;
    QVBoxLayout* rowsColumn_;
    std::map<Uuid, ArrangementEditorRow*> rows_;
    SettingsDisclosureGroup* advanced_;
    QPointer<SettingsDisclosureGroup> identities_;
    QPointer<QWidget> identitiesContent_;
    QPointer<QWidget> destinations_;
    QLabel* result_;

    QWidget* makeAdvancedContent();
    void refresh();
    void refreshRows();
    void refreshIdentities();
    void refreshDestinations();
    void reportDrafts();
};

// One saved setup: name, connection state, Restore, the options menu, the inline rename field and the
// confirmation dialogs. Keeps its own state across refreshes.
class ArrangementEditorRow : public QWidget {
public:
    ArrangementEditorRow(DisplayArrangementControls& controls, SavedDisplayArrangement arrangement,
                         QWidget* parent = nullptr);

    void setInput(const DisplayArrangementControls::Row& row);
    bool reportsDraft() const;

    QLabel* nameLabel() const { return name_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    SettingsButton* restoreButton() const { return restore_; }
    SettingsButton* optionsButton() const { return options_; }
    QMenu* optionsMenu() const { return menu_; }
    QWidget* renameRow() const { return renameRow_; }
    SettingsTextField* renameField() const { return renameField_; }
    SettingsButton* saveNameButton() const { return saveName_; }
    SettingsButton* cancelRenameButton() const { return cancelRename_; }
    // The open confirmation dialog, if any.
    QMessageBox* confirmationDialog() const;

    std::function<void()> onDraftChanged;

private:
    DisplayArrangementControls& controls_;
    ArrangementEditorRowModel model_;
    bool matches_ = false;
    bool disabled_ = true;
    QLabel* name_;
    QLabel* subtitle_;
    SettingsButton* restore_;
    SettingsButton* options_;
    QMenu* menu_;
    QAction* update_;
    QAction* rename_;
    QAction* delete_;
    QWidget* renameRow_;
    SettingsTextField* renameField_;
    SettingsButton* saveName_;
    SettingsButton* cancelRename_;
    QPointer<QMessageBox> dialog_;

    void refresh();
    void confirm(ArrangementRowAction action);
};

}  // namespace quorvane
