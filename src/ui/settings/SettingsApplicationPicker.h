#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/models/SettingsApplicationPickerModel.h"

class QLabel;
class QMenu;

namespace quorvane {

class SettingsButton;
class SettingsDisclosureGroup;
class SettingsTextField;

// Shows an application menu on a settings button: one action per entry, a separator for a divider.
void fillApplicationMenu(QMenu& menu, const std::vector<ApplicationMenuEntry>& entries,
                         const std::function<void(const ApplicationMenuEntry&)>& chosen);

// Edits one application identifier: the title, a menu of the discovered applications and "Choose from
// Applications…", the message of a failed choice, and the exact identifier under "Advanced".
class SettingsApplicationPicker final : public QWidget {
public:
    SettingsApplicationPicker(SettingsApplicationPickerModel model, QWidget* parent = nullptr);

    // Shows the caller's identifier again.
    void refresh();
    // Runs after the identifier changed through this picker.
    std::function<void()> onChange;

    SettingsApplicationPickerModel& model() { return model_; }
    SettingsButton* menuButton() const { return button_; }
    QMenu* menu() const { return menu_; }
    QLabel* errorLabel() const { return error_; }
    SettingsDisclosureGroup* advanced() const { return advanced_; }

private:
    void chosen(const ApplicationMenuEntry& entry);

    SettingsApplicationPickerModel model_;
    SettingsButton* button_;
    QMenu* menu_;
    QLabel* error_;
    SettingsDisclosureGroup* advanced_;
    QPointer<SettingsTextField> field_;  // only while "Advanced" is open
};

// A "Choose app" menu over the discovered applications that hands the chosen identifier on.
class DiscoveredApplicationMenu final : public QWidget {
public:
    DiscoveredApplicationMenu(std::vector<ApplicationMenuEntry> entries,
                              std::function<void(const std::string&)> onSelect, QWidget* parent = nullptr);

    SettingsButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }

private:
    SettingsButton* button_;
    QMenu* menu_;
};

}  // namespace quorvane
