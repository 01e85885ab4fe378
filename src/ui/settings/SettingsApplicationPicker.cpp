/*
 * Lets a user set an application identifier from a button's menu or by typing it. In the picker,
 * each edit takes the same path: it goes into model_, refresh() reads the label, menu entries,
 * error and identifier back out of the model, and onChange runs last, when it is set. The
 * discovered-application menu keeps no model and hands the identifier straight to its callback.
 * Both widgets build their button and fill their menu with the same two helper functions.
 */
#include "ui/settings/SettingsApplicationPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "ui/LiteralText.h"
#include "ui/QtPopupPlacement.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsMessageColour.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsTextField.h"

namespace quorvane {
namespace {

// Hands the new menu back through the reference argument. The menu is a child of the button, so it
// is deleted with it.
SettingsButton* makeMenuButton(const QString& text, QMenu*& menu, QWidget* parent) {
    auto* button = SettingsButton::action(text, false, parent);
    button->setControlSize(SettingsControlSize::large);
    button->setSymbol(QStringLiteral("chevron.up.chevron.down"));
    menu = new QMenu(button);
    // The capture copies the pointer that menu refers to, so the menu has to be created before
    // this line.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, menu] { popupMenuBeside(*menu, *button); });
    return button;
}

}  // namespace

void fillApplicationMenu(QMenu& menu, const std::vector<ApplicationMenuEntry>& entries,
                         const std::function<void(const ApplicationMenuEntry&)>& chosen) {
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // refilling never leaves an old entry active.
    menu.clear();
    for (const ApplicationMenuEntry& entry : entries) {
        if (entry.isDivider) {
            menu.addSeparator();
            continue;
        }
        // The identifier takes the menu's second column, after the name.
        QString text = QString::fromStdString(entry.label);
        if (!entry.detail.empty()) text += QLatin1Char('\t') + QString::fromStdString(entry.detail);
        QAction* action = menu.addAction(text);
        // Both chosen and entry are copied: the caller's vector may be gone when an action fires,
        // as the one in DiscoveredApplicationMenu's constructor is.
        QObject::connect(action, &QAction::triggered, &menu, [chosen, entry] { chosen(entry); });
    }
}

SettingsApplicationPicker::SettingsApplicationPicker(SettingsApplicationPickerModel model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->addWidget(makeLiteralLabel(QString::fromStdString(model_.title()), this));
    row->addStretch();
    button_ = makeMenuButton(QString(), menu_, this);
    row->addWidget(button_);
    column->addLayout(row);

    error_ = makeSettingsCaption(QString(), this);
    setSettingsMessageColour(*error_, settingsErrorColour);
    column->addWidget(error_);

    auto* label = makeSettingsCaption(QStringLiteral("Advanced"), this);
    advanced_ = new SettingsDisclosureGroup(
        label,
        [this]() -> QWidget* {
            field_ = new SettingsTextField(QStringLiteral("App identifier"), false);
            field_->setAccessibleName(QString::fromStdString(model_.identifierFieldLabel()));
            field_->editor()->setAccessibleName(field_->accessibleName());
            field_->setText(QString::fromStdString(model_.identifier()));
            // Attached after the first setText(), so filling in the stored identifier is not taken
            // for typing.
            field_->onTextChanged = [this](const QString& text) {
                model_.setTypedIdentifier(text.toStdString());
                refresh();
                if (onChange) onChange();
            };
            return field_;
        },
        this);
    column->addWidget(advanced_);
    // Gives the button its first text and entries. It comes last because refresh() uses button_,
    // menu_ and error_ without a check.
    refresh();
}

void SettingsApplicationPicker::chosen(const ApplicationMenuEntry& entry) {
    // An entry without an identifier is the one that leads to choosing from Applications.
    if (entry.identifier) {
        model_.select(*entry.identifier);
    } else {
        model_.chooseFromApplications();
    }
    refresh();
    if (onChange) onChange();
}

void SettingsApplicationPicker::refresh() {
    button_->setText(QString::fromStdString(model_.menuLabel()));
    fillApplicationMenu(*menu_, model_.menuEntries(),
                        [this](const ApplicationMenuEntry& entry) { chosen(entry); });
    // With no error the label is emptied and hidden, so it takes no room in the column.
    error_->setText(QString::fromStdString(model_.selectionError().value_or("")));
    error_->setVisible(model_.selectionError().has_value());
    // field_ is null until the "Advanced" content is built and again once that field is deleted.
    if (field_) field_->setText(QString::fromStdString(model_.identifier()));
}

DiscoveredApplicationMenu::DiscoveredApplicationMenu(std::vector<ApplicationMenuEntry> entries,
                                                     std::function<void(const std::string&)> onSelect,
                                                     QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = makeMenuButton(QStringLiteral("Choose app"), menu_, this);
    button_->setToolTip(QStringLiteral(
        "Choose a discovered application, or enter an exact application ID in the text field."));
    // With no entries there is nothing to open, so the button is disabled for good; the entries
    // are read only here in the constructor.
    button_->setEnabled(!entries.empty());
    fillApplicationMenu(*menu_, entries, [onSelect](const ApplicationMenuEntry& entry) {
        if (entry.identifier) onSelect(*entry.identifier);
    });
    row->addWidget(button_);
}

}  // namespace quorvane
