/*
 * Edits the model's rule in place through an app picker, a project list and a checkbox. A change
 * in one of them is written to the model first, then refresh asks the model for a validation
 * message and lets Save be pressed only when there is none. Save and Cancel just call the given
 * actions; the editor neither stores the rule nor closes itself.
 */
#include "ui/settings/ApplicationRuleEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/QtPopupPlacement.h"
#include "ui/settings/SettingsApplicationPicker.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsMessageColour.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

// The model is kept by reference and used by the handlers, so it must outlive the editor. Both
// actions must be set, since calling an empty std::function throws.
ApplicationRuleEditor::ApplicationRuleEditor(ApplicationRuleEditorModel& model,
                                             const std::vector<VirtualProject>& projects,
                                             std::vector<std::string> applications,
                                             InstalledApplicationsReading& installed,
                                             DesktopFileChoosing chooseFile, Actions actions, QWidget* parent)
    : QFrame(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Choose an app and project"), this);
    heading->setFont(settingsFont(12, QFont::DemiBold));
    column->addWidget(heading);

    // Both functions go to the model's rule at the time of the call, so a picked app is in the
    // rule without a separate commit step.
    SettingsApplicationPickerModel::Binding binding{
        [this] { return model_.rule().bundleIdentifier; },
        [this](std::string identifier) { model_.rule().bundleIdentifier = std::move(identifier); }};
    picker_ = new SettingsApplicationPicker(
        SettingsApplicationPickerModel("App", std::move(binding), std::move(applications), installed,
                                       std::move(chooseFile)),
        this);
    picker_->onChange = [this] { refresh(); };
    column->addWidget(picker_);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Project"), this));
    project_ = new PlacedComboBox(this);
    project_->setAccessibleName(QStringLiteral("Project"));
    project_->setMaximumWidth(260);
    // The id travels as item data, so projects with equal names stay distinct.
    for (const VirtualProject& project : projects)
        project_->addItem(QString::fromStdString(project.name), QString::fromStdString(project.id.rawValue));
    // Selected before the handler is connected: that handler calls refresh, which needs
    // validation_ and save_, and those are created further down. A project id missing from the
    // list gives index -1, which shows no selection and leaves the rule's id alone.
    project_->setCurrentIndex(project_->findData(QString::fromStdString(model_.rule().projectID.rawValue)));
    connect(project_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means nothing is selected; the rule then keeps the project it had.
        if (index >= 0)
            model_.rule().projectID = ProjectID{project_->itemData(index).toString().toStdString()};
        refresh();
    });
    row->addWidget(project_);
    enabled_ = new QCheckBox(QStringLiteral("Enabled"), this);
    // Set before connecting for the same reason as the project selection.
    enabled_->setChecked(model_.rule().isEnabled);
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        model_.rule().isEnabled = on;
        refresh();
    });
    row->addWidget(enabled_);
    row->addStretch();
    column->addLayout(row);

    validation_ = makeSettingsCaption(QString(), this);
    setSettingsMessageColour(*validation_, settingsWarningColour);
    column->addWidget(validation_);

    auto* buttons = new QHBoxLayout;
    save_ = SettingsButton::action(QStringLiteral("Save"), false, this);
    cancel_ = SettingsButton::action(QStringLiteral("Cancel"), false, this);
    // The action is moved into the handler, so it lives as long as the connection does.
    connect(save_, &QAbstractButton::clicked, this, [onSave = std::move(actions.onSave)] { onSave(); });
    connect(cancel_, &QAbstractButton::clicked, this,
            [onCancel = std::move(actions.onCancel)] { onCancel(); });
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    column->addLayout(buttons);
    // Applies the first validation now that the label and the Save button exist, so an incomplete
    // rule starts with Save disabled.
    refresh();
}

// The presence of a message decides, not its text: even an empty message would show the label and
// disable Save.
void ApplicationRuleEditor::refresh() {
    const auto message = model_.validationMessage();
    validation_->setText(QString::fromStdString(message.value_or("")));
    validation_->setVisible(message.has_value());
    save_->setEnabled(!message.has_value());
}

void ApplicationRuleEditor::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // Filled by hand to get round corners of radius 8. The base class paints afterwards, so a
    // frame would lie on top of the fill.
    painter.fillPath(path, palette().color(QPalette::AlternateBase));
    QFrame::paintEvent(event);
}

}  // namespace quorvane
