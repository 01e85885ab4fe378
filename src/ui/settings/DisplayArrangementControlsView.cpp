#include "ui/settings/DisplayArrangementControlsView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "display/DisplayInventoryController.h"
#include "store/ProjectStore.h"
#include "ui/LiteralText.h"
#include "ui/QtPopupPlacement.h"
#include "ui/models/DisplayIdentityDiagnostics.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {

namespace {

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

QString qText(const char* text) {
    return QString::fromUtf8(text);
}

void setTone(QLabel& label, QColor color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QColor orangeColor() {
    return QColor(255, 149, 0);
}

QColor secondaryColor(const QWidget& widget) {
    return widget.palette().color(QPalette::PlaceholderText);
}

QLabel* makeCallout(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(settingsFont(12));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* makeCaptionLine(const std::string& text, QWidget* parent, bool selectable) {
    auto* label = new QLabel(qText(text), parent);
    label->setFont(settingsFont(10));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Later, not now: the change being shown may come from a signal of one of these widgets.
void discard(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearArrangementLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) discard(widget);
        delete item;
    }
}

}  // namespace

// ---- The section ----

DisplayArrangementControlsView::DisplayArrangementControlsView(AppRuntimeController& runtime,
                                                               SettingsPageReporting* reports,
                                                               QWidget* parent)
    : QWidget(parent),
      controls_(DisplayArrangementControls::make(runtime)),
      reports_(reports),
      reportsPage_(reports != nullptr ? reports->shownPage : 0) {
    using Controls = DisplayArrangementControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);

    auto* reconnect =
        new SettingsControlGroup(qText(Controls::reconnectTitle), qText(Controls::reconnectDetail), this);
    status_ = makeCallout(reconnect);
    reconnect->content()->addWidget(status_);
    automatic_ =
        new SettingsToggleRow(qText(Controls::automaticTitle), qText(Controls::automaticDetail), reconnect);
    automatic_->onToggled = [this](bool on) { controls_->setAutomaticRecoveryEnabled(on); };
    reconnect->content()->addWidget(automatic_);
    column->addWidget(reconnect);

    auto* saved =
        new SettingsControlGroup(qText(Controls::savedSetupsTitle), qText(Controls::savedSetupsDetail), this);
    auto* current = new QWidget(saved);
    auto* currentColumn = new QVBoxLayout(current);
    currentColumn->setContentsMargins(0, 0, 0, 0);
    currentColumn->setSpacing(4);
    currentName_ = new QLabel(current);
    currentName_->setFont(settingsFont(11, QFont::DemiBold));
    currentName_->setTextFormat(Qt::PlainText);
    currentText_ = makeCallout(current);
    currentText_->setObjectName(qText(Controls::statusIdentifier));
    currentColumn->addWidget(currentName_);
    currentColumn->addWidget(currentText_);
    saved->content()->addWidget(current);

    editor_ = new QWidget(saved);
    auto* editorColumn = new QVBoxLayout(editor_);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(8);
    nameField_ = new SettingsTextField(qText(Controls::namePlaceholder), false, editor_);
    nameField_->setAccessibleName(qText(Controls::namePlaceholder));
    nameField_->onTextChanged = [this](const QString& text) { controls_->setName(text.toStdString()); };
    editorColumn->addWidget(nameField_);
    auto* buttons = new QHBoxLayout();
    clearName_ = SettingsButton::action(qText(Controls::clearNameTitle), false, editor_);
    QObject::connect(clearName_, &QAbstractButton::clicked, this, [this] { controls_->clearName(); });
    save_ = SettingsButton::action(qText(Controls::saveTitle), true, editor_);
    QObject::connect(save_, &QAbstractButton::clicked, this, [this] { controls_->saveSetup(); });
    buttons->addWidget(clearName_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    editorColumn->addLayout(buttons);
    saved->content()->addWidget(editor_);
    saved->content()->addWidget(makeSettingsCaption(qText(Controls::savedSetupsCaption), saved));
    rowsColumn_ = new QVBoxLayout();
    rowsColumn_->setSpacing(10);
    saved->content()->addLayout(rowsColumn_);
    column->addWidget(saved);

    advanced_ = new SettingsDisclosureGroup(
        new QLabel(qText(Controls::advancedTitle)), [this] { return makeAdvancedContent(); }, this);
    column->addWidget(advanced_);

    result_ = makeCallout(this);
    result_->setObjectName(qText(Controls::resultIdentifier));
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(result_);
    column->addStretch(1);

    connection_ = controls_->subscribe([this] { refresh(); });
    refresh();
}

ArrangementEditorRow* DisplayArrangementControlsView::row(const Uuid& arrangement) const {
    const auto found = rows_.find(arrangement);
    return found != rows_.end() ? found->second : nullptr;
}

SettingsDisclosureGroup* DisplayArrangementControlsView::identitiesGroup() const {
    return identities_;
}

QWidget* DisplayArrangementControlsView::identitiesContent() const {
    return identitiesContent_;
}

QMessageBox* ArrangementEditorRow::confirmationDialog() const {
    return dialog_;
}

std::vector<QComboBox*> DisplayArrangementControlsView::projectPickers() const {
    if (destinations_ == nullptr) return {};
    const QList<QComboBox*> found = destinations_->findChildren<QComboBox*>();
    return {found.begin(), found.end()};
}

QWidget* DisplayArrangementControlsView::makeAdvancedContent() {
    using Controls = DisplayArrangementControls;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);
    identities_ = new SettingsDisclosureGroup(
        new QLabel(qText(Controls::identitiesTitle)),
        [this] {
            auto* holder = new QWidget();
            auto* lines = new QVBoxLayout(holder);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(8);
            identitiesContent_ = holder;
            refreshIdentities();
            return holder;
        },
        content);
    column->addWidget(identities_);
    auto* destinations = new SettingsControlGroup(qText(Controls::destinationsTitle),
                                                  qText(Controls::destinationsDetail), content);
    destinations_ = destinations;
    column->addWidget(destinations);
    refreshDestinations();
    return content;
}

void DisplayArrangementControlsView::refresh() {
    const DisplayArrangementControls& c = *controls_;
    const bool enabled = c.controlsEnabled();
    const auto status = c.statusLine();
    status_->setVisible(status.has_value());
    if (status) {
        status_->setText(qText(status->text));
        setTone(*status_, status->orange ? orangeColor() : secondaryColor(*status_));
    }
    automatic_->setOn(c.automaticRecoveryEnabled());
    automatic_->setEnabled(enabled);

    const auto current = c.currentSetupStatus();
    currentName_->setVisible(current.name.has_value());
    if (current.name)
        currentName_->setText(qText(DisplayArrangementControls::currentSetupLead) + qText(*current.name));
    currentText_->setText(qText(current.text));
    if (current.name)
        currentText_->setPalette(palette());
    else
        setTone(*currentText_, secondaryColor(*currentText_));

    const std::string& name = c.viewState().get().name;
    if (nameField_->text().toStdString() != name) nameField_->setText(qText(name));
    editor_->setEnabled(enabled);
    clearName_->setEnabled(c.canClearName());
    save_->setEnabled(c.canSave());

    const auto message = c.resultLine();
    result_->setVisible(message.has_value());
    if (message) {
        result_->setText(qText(*message));
        setTone(*result_, c.viewState().get().failed ? QColor(255, 59, 48) : secondaryColor(*result_));
    }
    refreshRows();
    refreshIdentities();
    refreshDestinations();
    reportDrafts();
}

void DisplayArrangementControlsView::refreshRows() {
    const std::vector<DisplayArrangementControls::Row> rows = controls_->rows();
    std::map<Uuid, ArrangementEditorRow*> kept;
    for (const DisplayArrangementControls::Row& input : rows) {
        ArrangementEditorRow* row = this->row(input.arrangement.id);
        if (row == nullptr) {
            row = new ArrangementEditorRow(*controls_, input.arrangement, this);
            row->onDraftChanged = [this] { reportDrafts(); };
        }
        row->setInput(input);
        kept[input.arrangement.id] = row;
    }
    for (const auto& [id, row] : rows_)
        if (!kept.contains(id)) discard(row);
    rows_ = std::move(kept);
    // Stored order.
    for (const DisplayArrangementControls::Row& input : rows) {
        ArrangementEditorRow* row = rows_.at(input.arrangement.id);
        rowsColumn_->removeWidget(row);
        rowsColumn_->addWidget(row);
    }
}

void DisplayArrangementControlsView::refreshIdentities() {
    if (identitiesContent_ == nullptr) return;
    QLayout& lines = *identitiesContent_->layout();
    clearArrangementLayout(lines);
    AppRuntimeController& runtime = controls_->runtime();
    const auto& coordinator = runtime.collaborators().displayCoordinator;
    const auto& inventory = runtime.collaborators().displayInventory;
    QWidget* parent = identitiesContent_;
    auto* state =
        makeCaptionLine(DisplayIdentityDiagnostics::stateLine(
                            coordinator ? coordinator->state().get() : DisplayCoordinator::State::stopped,
                            inventory ? inventory->generation().get() : 0),
                        parent, false);
    lines.addWidget(state);
    const auto& known = runtime.projectStore().displayState().get().knownIdentities;
    if (inventory && inventory->snapshot().get()) {
        const DisplayTopologySnapshot& snapshot = *inventory->snapshot().get();
        for (const DisplayIdentityBlock& block : DisplayIdentityDiagnostics::blocks(snapshot, known)) {
            auto* holder = new QWidget(parent);
            auto* blockColumn = new QVBoxLayout(holder);
            blockColumn->setContentsMargins(0, 0, 0, 0);
            blockColumn->setSpacing(4);
            for (const std::string& line : block.lines)
                blockColumn->addWidget(makeCaptionLine(line, holder, true));
            auto* menuButton = SettingsButton::action(qText(block.menuTitle), false, holder);
            menuButton->setControlSize(SettingsControlSize::large);
            menuButton->setAccessibleName(qText(block.menuAccessibleName));
            menuButton->setEnabled(controls_->canBindIdentity());
            auto* menu = new QMenu(menuButton);
            for (const DisplayIdentityMenuItem& item : block.items) {
                QAction* action = menu->addAction(qText(item.title));
                action->setEnabled(item.enabled);
                const std::uint32_t runtimeID = block.runtimeID;
                const std::uint64_t generation = snapshot.generation;
                const DisplayIdentityID identity = item.identity;
                QObject::connect(action, &QAction::triggered, this, [this, identity, runtimeID, generation] {
                    controls_->bindIdentity(identity, runtimeID, generation);
                });
            }
            QObject::connect(menuButton, &QAbstractButton::clicked, menu,
                             [menu, menuButton] { popupMenuBeside(*menu, *menuButton); });
            blockColumn->addWidget(menuButton, 0, Qt::AlignLeft);
            lines.addWidget(holder);
        }
        for (const std::string& line : DisplayIdentityDiagnostics::issueLines(snapshot)) {
            QLabel* label = makeCaptionLine(line, parent, false);
            setTone(*label, orangeColor());
            lines.addWidget(label);
        }
        for (const std::string& line : DisplayIdentityDiagnostics::missingLines(snapshot, known)) {
            QLabel* label = makeCaptionLine(line, parent, false);
            setTone(*label, orangeColor());
            lines.addWidget(label);
        }
    }
    lines.addWidget(makeSettingsCaption(qText(DisplayIdentityDiagnostics::explanation), parent));
}

void DisplayArrangementControlsView::refreshDestinations() {
    if (destinations_ == nullptr) return;
    auto* group = static_cast<SettingsControlGroup*>(destinations_.data());
    clearArrangementLayout(*group->content());
    AppRuntimeController& runtime = controls_->runtime();
    const DisplayWorkspaceState& state = runtime.projectStore().displayState().get();
    const auto& snapshot = runtime.workspace().state().settledDisplaySnapshot.get();
    const bool disabled = !controls_->controlsEnabled();
    for (const VirtualProject& project : runtime.projectStore().projects().get()) {
        auto* editor = new QWidget(group);
        auto* column = new QVBoxLayout(editor);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* title = makeLiteralLabel(qText(project.name), editor);
        title->setFont(settingsFont(12, QFont::Medium));
        column->addWidget(title);
        const ProjectDisplayDefaults defaults = ProjectDisplayDefaultsOptions::defaults(project.id, state);
        for (const bool fallback : {false, true}) {
            auto* row = new QHBoxLayout();
            row->addWidget(new QLabel(qText(fallback ? ProjectDisplayDefaultsOptions::fallbackTitle
                                                     : ProjectDisplayDefaultsOptions::defaultTitle),
                                      editor));
            auto* picker = new PlacedComboBox(editor);
            picker->setAccessibleName(
                qText(ProjectDisplayDefaultsOptions::accessibleName(fallback, project)));
            const auto options =
                ProjectDisplayDefaultsOptions::options(fallback, state.knownIdentities, snapshot);
            const std::optional<DisplayIdentityID>& chosen =
                fallback ? defaults.fallbackDisplayID : defaults.defaultDisplayID;
            int selected = 0;
            for (std::size_t i = 0; i < options.size(); ++i) {
                picker->addItem(qText(options[i].title));
                if (!options[i].enabled && options[i].identity != chosen)
                    picker->setItemData(static_cast<int>(i), 0, Qt::UserRole - 1);  // not choosable
                if (options[i].identity == chosen) selected = static_cast<int>(i);
            }
            picker->setCurrentIndex(selected);
            QObject::connect(picker, &QComboBox::activated, this,
                             [this, project, defaults, options, fallback](int index) {
                                 if (index < 0 || static_cast<std::size_t>(index) >= options.size()) return;
                                 ProjectDisplayDefaults changed = defaults;
                                 (fallback ? changed.fallbackDisplayID : changed.defaultDisplayID) =
                                     options[static_cast<std::size_t>(index)].identity;
                                 controls_->applyProjectDefaults(project, changed);
                             });
            row->addWidget(picker, 1);
            column->addLayout(row);
        }
        editor->setEnabled(!disabled);
        group->content()->addWidget(editor);
    }
}

DisplayArrangementControlsView::~DisplayArrangementControlsView() {
    if (reports_ != nullptr) reports_->withdraw(reportsPage_);
}

void DisplayArrangementControlsView::reportDrafts() {
    if (reports_ == nullptr) return;
    bool draft = controls_->reportsDraft();
    for (const auto& [id, row] : rows_) draft = draft || row->reportsDraft();
    reports_->hasDraft.set(draft);
    reports_->hasOperation.set(controls_->reportsOperation());
}

// ---- A saved setup row ----

ArrangementEditorRow::ArrangementEditorRow(DisplayArrangementControls& controls,
                                           SavedDisplayArrangement arrangement, QWidget* parent)
    : QWidget(parent), controls_(controls), model_(std::move(arrangement)) {
    using Model = ArrangementEditorRowModel;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    name_ = new QLabel(this);
    name_->setFont(settingsFont(13, QFont::DemiBold));
    name_->setTextFormat(Qt::PlainText);
    subtitle_ = makeCaptionLine({}, this, false);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(name_);
    texts->addWidget(subtitle_);
    top->addLayout(texts, 1);
    restore_ = SettingsButton::action(qText(Model::restoreTitle), false, this);
    QObject::connect(restore_, &QAbstractButton::clicked, this,
                     [this] { confirm(ArrangementRowAction::restore); });
    top->addWidget(restore_);
    options_ = SettingsButton::iconButton(QStringLiteral("ellipsis"), QString(), this);
    options_->setControlSize(SettingsControlSize::large);
    menu_ = new QMenu(options_);
    update_ = menu_->addAction(qText(Model::updateTitle));
    rename_ = menu_->addAction(qText(Model::renameTitle));
    delete_ = menu_->addAction(qText(Model::deleteTitle));
    QObject::connect(update_, &QAction::triggered, this, [this] { confirm(ArrangementRowAction::update); });
    QObject::connect(rename_, &QAction::triggered, this, [this] {
        model_.startRenaming();
        refresh();
    });
    QObject::connect(delete_, &QAction::triggered, this, [this] { confirm(ArrangementRowAction::remove); });
    QObject::connect(options_, &QAbstractButton::clicked, menu_,
                     [this] { popupMenuBeside(*menu_, *options_); });
    top->addWidget(options_);
    column->addLayout(top);

    renameRow_ = new QWidget(this);
    auto* rename = new QHBoxLayout(renameRow_);
    rename->setContentsMargins(0, 8, 0, 0);
    renameField_ =
        new SettingsTextField(qText(DisplayArrangementControls::namePlaceholder), false, renameRow_);
    renameField_->onTextChanged = [this](const QString& text) {
        model_.setEditedName(text.toStdString());
        refresh();
    };
    saveName_ = SettingsButton::action(qText(Model::saveNameTitle), true, renameRow_);
    QObject::connect(saveName_, &QAbstractButton::clicked, this, [this] {
        controls_.handleRowAction(ArrangementRowAction::rename, model_.editedName(), model_.arrangement());
    });
    cancelRename_ = SettingsButton::action(qText(Model::cancelTitle), false, renameRow_);
    QObject::connect(cancelRename_, &QAbstractButton::clicked, this, [this] {
        model_.cancelRenaming();
        refresh();
    });
    rename->addWidget(renameField_, 1);
    rename->addWidget(saveName_);
    rename->addWidget(cancelRename_);
    column->addWidget(renameRow_);
    refresh();
}

void ArrangementEditorRow::setInput(const DisplayArrangementControls::Row& row) {
    model_.setArrangement(row.arrangement);
    matches_ = row.matches;
    disabled_ = row.disabled;
    refresh();
}

bool ArrangementEditorRow::reportsDraft() const {
    return model_.reportsDraft();
}

void ArrangementEditorRow::refresh() {
    const SavedDisplayArrangement& arrangement = model_.arrangement();
    name_->setText(qText(arrangement.name));
    subtitle_->setText(qText(ArrangementEditorRowModel::subtitle(matches_)));
    restore_->setAccessibleName(qText(model_.restoreAccessibleName()));
    restore_->setEnabled(!disabled_ && matches_);
    options_->setAccessibleName(qText(model_.menuAccessibleName()));
    options_->setEnabled(!disabled_);
    update_->setEnabled(!disabled_ && matches_);
    rename_->setEnabled(!disabled_);
    delete_->setEnabled(!disabled_);
    renameRow_->setVisible(model_.isRenaming());
    renameRow_->setEnabled(!disabled_);
    if (renameField_->text().toStdString() != model_.editedName())
        renameField_->setText(qText(model_.editedName()));
    renameField_->setAccessibleName(qText(model_.nameFieldAccessibleName()));
    saveName_->setEnabled(model_.canSaveName());
    if (onDraftChanged) onDraftChanged();
}

void ArrangementEditorRow::confirm(ArrangementRowAction action) {
    model_.requestConfirmation(action);
    const std::optional<ArrangementEditorRowModel::Confirmation> confirmation = model_.confirmation();
    if (!confirmation) return;
    auto* dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(qText(confirmation->title));
    setLiteralMessage(*dialog, qText(confirmation->title), qText(confirmation->message));
    QPushButton* confirmButton =
        dialog->addButton(qText(confirmation->confirmTitle),
                          confirmation->destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel =
        dialog->addButton(qText(ArrangementEditorRowModel::cancelTitle), QMessageBox::RejectRole);
    dialog->setDefaultButton(confirmButton);
    dialog->setEscapeButton(cancel);
    QObject::connect(dialog, &QDialog::finished, this, [this, dialog, confirmButton] {
        const std::optional<ArrangementRowAction> pending = model_.pending();
        const bool confirmed = dialog->clickedButton() == confirmButton;
        model_.dismissConfirmation();
        if (confirmed && pending)
            controls_.handleRowAction(*pending, model_.editedName(), model_.arrangement());
    });
    dialog_ = dialog;
    dialog->open();
}

}  // namespace quorvane
