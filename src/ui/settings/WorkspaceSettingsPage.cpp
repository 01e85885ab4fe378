/*
 * Shows app rules and project layouts as widgets that mirror a shared WorkspaceSettingsModel. The
 * constructor builds just the parts the model asks for, subscribes and fills them once; after
 * that, clicks call the model and its notifications run refresh(), which copies the state back
 * into the widgets. Rule rows, the open rule editor and the project list are remembered as last
 * shown and rebuilt when they differ, while layout editors are created once per project and kept
 * in a map.
 */
#include "ui/settings/WorkspaceSettingsPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/LiteralText.h"
#include "ui/QtPopupPlacement.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/settings/ApplicationRuleEditor.h"
#include "ui/settings/LayoutDiagnosticsView.h"
#include "ui/settings/ProjectLayoutEditor.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsCanvas.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsMessageColour.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {
namespace {

// Starts empty; refresh() supplies the text and hides the label while there is no message.
QLabel* selectableLine(QWidget* parent) {
    auto* label = makeLiteralLabel(QString(), parent);
    label->setFont(settingsFont(12));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A frame with no shadow set is drawn in the widget's foreground role, so Mid replaces the
// stronger text colour.
QFrame* line(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::HLine);
    frame->setForegroundRole(QPalette::Mid);
    return frame;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

// Blocks in a nested event loop until the user decides, so timers and model notifications can
// still run meanwhile. A cancelled dialog and an accepted one without a selection both give
// nullopt, which callers can treat as no choice made.
std::optional<std::filesystem::path> chooseDesktopFile(QWidget* parent, const ApplicationFolders& folders) {
    QFileDialog dialog(parent, QStringLiteral("Choose an app"),
                       QString::fromStdString(folders.start.string()));
    QList<QUrl> places;
    for (const std::filesystem::path& place : folders.places)
        places.push_back(QUrl::fromLocalFile(QString::fromStdString(place.string())));
    dialog.setSidebarUrls(places);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose app"));
    dialog.setNameFilter(QStringLiteral("Applications (*.desktop)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

WorkspaceSettingsPage::WorkspaceSettingsPage(std::shared_ptr<WorkspaceSettingsModel> model,
                                             DesktopFileChoosing chooseFile, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), chooseFile_(std::move(chooseFile)) {
    // An empty chooser means the standard dialog with this page as its parent. It has to be in
    // place before the first refresh(), because that is where the rule and layout editors receive
    // chooseFile_.
    if (!chooseFile_)
        chooseFile_ = [this](const ApplicationFolders& folders) { return chooseDesktopFile(this, folders); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    title_ = new QLabel(QStringLiteral("Rules and layouts"), this);
    title_->setFont(settingsFont(13, QFont::DemiBold));
    title_->setVisible(model_->showsTitle());
    column->addWidget(title_);
    status_ = new QLabel(this);
    status_->setFont(settingsFont(12));
    column->addWidget(status_);
    // A part the model does not show is not built at all. refresh() tests rulesPart_ and
    // layoutsPart_ before touching anything inside them, so new code that uses their child widgets
    // needs the same test.
    if (model_->showsRules()) {
        rulesPart_ = makeRulesPart();
        column->addWidget(rulesPart_);
    }
    if (model_->showsDivider()) {
        divider_ = line(this);
        column->addWidget(divider_);
    }
    if (model_->showsLayouts()) {
        layoutsPart_ = makeLayoutsPart();
        column->addWidget(layoutsPart_);
    }
    liveError_ = selectableLine(this);
    setSettingsMessageColour(*liveError_, settingsErrorColour);
    column->addWidget(liveError_);
    action_ = selectableLine(this);
    column->addWidget(action_);
    if (model_->showsDiagnostics()) {
        // forRuntime() may return null, in which case the page goes without the diagnostics view.
        if (auto* diagnostics = LayoutDiagnosticsView::forRuntime(model_->runtime(), this))
            column->addWidget(diagnostics);
    }
    column->addStretch();
    // Subscribing waits until the widgets exist, since a notification leads straight into
    // refresh(), which uses them. The direct call below supplies the initial state without waiting
    // for a change.
    connection_ = model_->subscribe([this] { refresh(); });
    refresh();
}

// The model is shared and may outlive the page, so it is told explicitly that the page is gone.
// The child widgets still exist here, as QWidget's own destructor deletes them afterwards.
WorkspaceSettingsPage::~WorkspaceSettingsPage() {
    model_->pageClosed();
}

// Builds the fixed frame of the rules part: the canvas beside the controls. The rule rows and the
// rule editor are not made here; refreshRules() adds them to rowsColumn_.
QWidget* WorkspaceSettingsPage::makeRulesPart() {
    auto* part = new QWidget(this);
    auto* columns = new SettingsCanvasColumnsLayout(24, 350, part);
    rulesCanvas_ = new SettingsRulesCanvas(part);
    columns->addWidget(rulesCanvas_);

    rulesControls_ = new QWidget(part);
    auto* stack = new QVBoxLayout(rulesControls_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    auto* automatic =
        new SettingsControlGroup(QStringLiteral("Automatic assignment"), QString(), rulesControls_);
    automatic_ =
        new SettingsToggleRow(QStringLiteral("Assign windows automatically"), std::nullopt, automatic);
    // The handler just passes the wish to the model; the switch is set from
    // automaticRoutingEnabled() at the next refresh, so the model has the last word on its
    // position.
    automatic_->onToggled = [this](bool on) { model_->setAutomaticAssignmentEnabled(on); };
    automatic->content()->addWidget(automatic_);
    automatic->content()->addWidget(makeSettingsCaption(
        QStringLiteral("Also organizes open windows that you haven’t assigned yet."), automatic));
    stack->addWidget(automatic);

    // The single space is a placeholder for the detail text, which refreshRules() writes through
    // the label fetched on the next line.
    auto* rules = new SettingsControlGroup(QStringLiteral("App rules"), QStringLiteral(" "), rulesControls_);
    rulesDetail_ = rules->detailLabel();
    auto* buttons = new QHBoxLayout;
    applyRules_ = SettingsButton::action(QStringLiteral("Apply to open windows"), false, rules);
    connect(applyRules_, &QAbstractButton::clicked, this, [this] { model_->applyRulesToOpenWindows(); });
    addRule_ = SettingsButton::action(QStringLiteral("Add rule"), true, rules);
    connect(addRule_, &QAbstractButton::clicked, this, [this] { model_->addRule(); });
    buttons->addWidget(applyRules_);
    buttons->addStretch();
    buttons->addWidget(addRule_);
    rules->content()->addLayout(buttons);
    auto* rowsHolder = new QWidget(rules);
    rowsColumn_ = new QVBoxLayout(rowsHolder);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rules->content()->addWidget(rowsHolder);
    stack->addWidget(rules);
    columns->addWidget(rulesControls_);
    return part;
}

// Builds the header with the project picker and an empty column for the editors; refreshLayouts()
// fills both.
QWidget* WorkspaceSettingsPage::makeLayoutsPart() {
    auto* part = new QWidget(this);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    layoutHeader_ = new QWidget(part);
    auto* header = new QHBoxLayout(layoutHeader_);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new QLabel(QStringLiteral("Project"), layoutHeader_));
    projectPicker_ = new PlacedComboBox(layoutHeader_);
    projectPicker_->setAccessibleName(QStringLiteral("Project"));
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so the refresh
    // below cannot trigger this handler again. That refresh also puts the picker back on the
    // model's selection if the model did not take the new one.
    connect(projectPicker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            model_->selectProject(ProjectID{projectPicker_->itemData(index).toString().toStdString()});
        refresh();
    });
    header->addWidget(projectPicker_);
    header->addStretch();
    arrange_ = SettingsButton::action(QStringLiteral("Arrange windows now"), false, layoutHeader_);
    arrange_->setToolTip(
        QStringLiteral("Apply the saved layout for the active project, even when Arrange new "
                       "windows automatically is off. Focus may raise the main window."));
    connect(arrange_, &QAbstractButton::clicked, this, [this] { model_->arrangeWindowsNow(); });
    header->addWidget(arrange_);
    column->addWidget(layoutHeader_);
    auto* editors = new QWidget(part);
    editorsColumn_ = new QVBoxLayout(editors);
    editorsColumn_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(editors);
    return part;
}

// Runs each time the page is shown, not just the first, so pageAppeared() has to cope with
// repeated calls.
void WorkspaceSettingsPage::showEvent(QShowEvent* event) {
    model_->pageAppeared();
    QWidget::showEvent(event);
}

// Copies the model's whole state into the widgets and may be called at any time after
// construction. It depends on nothing about what changed, so handlers and notifications can share
// it.
void WorkspaceSettingsPage::refresh() {
    switch (model_->statusLine()) {
        case WorkspaceSettingsModel::StatusLine::none:
            status_->hide();
            break;
        case WorkspaceSettingsModel::StatusLine::notReady:
            status_->setText(QString::fromUtf8(WorkspaceSettingsModel::notReadyText));
            setSettingsMessageColour(*status_, settingsWarningColour);
            status_->show();
            break;
        case WorkspaceSettingsModel::StatusLine::waiting:
            status_->setText(settingsSymbolGlyph(QStringLiteral("hourglass")) + QStringLiteral(" ") +
                             QString::fromUtf8(WorkspaceSettingsModel::waitingText));
            // No colour is given here, which takes off the warning colour that an earlier notReady
            // state may have left on the same label.
            setSettingsMessageColour(*status_, std::nullopt);
            status_->show();
            break;
    }
    if (rulesPart_) refreshRules();
    if (layoutsPart_) refreshLayouts();
    const auto& liveError = model_->liveLayouts().errorMessage().get();
    // An absent message becomes an empty string, so old text does not linger in the hidden label;
    // visibility follows the optional itself, not the text.
    liveError_->setText(text(liveError.value_or("")));
    liveError_->setVisible(liveError.has_value());
    const auto& message = model_->actionMessage();
    action_->setText(text(message.value_or("")));
    // Success and failure share this label, so the colour is set on each refresh; otherwise a
    // success after a failure would stay in the error colour.
    setSettingsMessageColour(*action_,
                             model_->actionFailed() ? std::optional(settingsErrorColour) : std::nullopt);
    action_->setVisible(message.has_value());
}

void WorkspaceSettingsPage::refreshRules() {
    WorkspaceSettingsModel& model = *model_;
    rulesCanvas_->setContent(model.rulesCanvasContent());
    rulesControls_->setEnabled(!model.rulesPartDisabled());
    automatic_->setOn(model.automaticRoutingEnabled());
    rulesDetail_->setText(text(model.rulesDetailText()));
    applyRules_->setEnabled(model.canApplyRules());
    addRule_->setEnabled(!model.isEditingRule());

    const auto rows = model.ruleRows();
    // Unchanged rows keep their widgets, and with them keyboard focus and a press in progress. On
    // the first refresh shownRows_ is empty, so an empty list builds nothing.
    if (rows != shownRows_) {
        shownRows_ = rows;
        // Later: a row's own button may be what changed the list.
        for (const RuleRowControls& controls : rows_) {
            // deleteLater() leaves the widget alive until control is back in the event loop;
            // without hiding it first, the old row could still be seen beside its replacement.
            controls.row->hide();
            controls.row->deleteLater();
        }
        rows_.clear();
        for (const ApplicationRuleRow& rule : rows) {
            auto* row = new QWidget(rowsColumn_->parentWidget());
            auto* outer = new QVBoxLayout(row);
            outer->setContentsMargins(0, 0, 0, 0);
            outer->addWidget(line(row));
            auto* layout = new QHBoxLayout;
            layout->setSpacing(14);
            auto* symbol = new QLabel(settingsSymbolGlyph(QStringLiteral("app")), row);
            symbol->setFixedSize(32, 32);
            symbol->setAlignment(Qt::AlignCenter);
            symbol->setFont(settingsFont(17));
            layout->addWidget(symbol);
            auto* textColumn = new QVBoxLayout;
            textColumn->setSpacing(4);
            auto* name = makeLiteralLabel(text(rule.applicationName), row);
            name->setFont(settingsFont(13, QFont::Medium));
            name->setToolTip(literalToolTip(text(rule.rule.bundleIdentifier)));
            textColumn->addWidget(name);
            // When the application name is just the identifier, the caption is left out so that
            // the same text is not shown twice.
            if (rule.applicationName != rule.rule.bundleIdentifier)
                textColumn->addWidget(makeSettingsCaption(text(rule.rule.bundleIdentifier), row));
            textColumn->addWidget(makeSettingsCaption(settingsSymbolGlyph(QStringLiteral("arrow.right")) +
                                                          QStringLiteral(" ") + text(rule.projectName),
                                                      row));
            if (!rule.rule.isEnabled)
                textColumn->addWidget(makeSettingsCaption(QStringLiteral("Disabled"), row));
            layout->addLayout(textColumn);
            layout->addStretch();
            auto* toggle = new SettingsSwitch(row);
            toggle->setChecked(rule.rule.isEnabled);
            toggle->setAccessibleName(QStringLiteral("Enable rule for ") + text(rule.applicationName));
            // Copied because the handlers below outlive this loop, whereas rule refers to an
            // element of the local rows list.
            const Uuid id = rule.rule.id;
            // The switch shows the stored rule; a flip asks the page to save it.
            connect(toggle, &QAbstractButton::clicked, this, [this, toggle, id](bool checked) {
                // By the time clicked arrives the switch has already flipped, so this turns it
                // back. For an enabled rule, a click gives checked = false: the switch returns to
                // on, and the model is asked to store false. setChecked() does not emit clicked,
                // so the handler does not call itself.
                toggle->setChecked(!checked);
                model_->setRuleEnabled(id, checked);
            });
            auto* edit = SettingsButton::action(QStringLiteral("Edit"), false, row);
            edit->setAccessibleName(QStringLiteral("Edit rule for ") + text(rule.applicationName));
            connect(edit, &QAbstractButton::clicked, this, [this, id] { model_->editRule(id); });
            auto* remove = SettingsButton::action(QStringLiteral("Remove"), false, row);
            remove->setAccessibleName(QStringLiteral("Remove rule for ") + text(rule.applicationName));
            connect(remove, &QAbstractButton::clicked, this, [this, id] { model_->removeRule(id); });
            layout->addWidget(toggle);
            layout->addWidget(edit);
            layout->addWidget(remove);
            outer->addLayout(layout);
            rowsColumn_->addWidget(row);
            rows_.push_back({id, row, toggle, edit, remove});
        }
    }
    // Kept outside the rebuild above, because opening or closing the rule editor can change this
    // state while the list of rows stays the same.
    for (const RuleRowControls& controls : rows_) controls.row->setEnabled(!model.isEditingRule());

    ApplicationRuleEditorModel* editing = model.ruleEditor();
    const std::optional<Uuid> editingID = editing ? std::optional(editing->rule().id) : std::nullopt;
    // Compares rule ids, with nullopt for no editor. From nullopt to A opens one, from A to B
    // replaces it, from A to nullopt closes it, and A to A keeps the widget, so a refresh during
    // editing does not discard it.
    if (editingID != editorRule_) {
        if (editor_) {
            editor_->hide();
            editor_->deleteLater();  // its own Cancel or Save may be running
        }
        editor_ = nullptr;
        editorRule_ = editingID;
        if (editing) {
            editor_ = new ApplicationRuleEditor(
                *editing, model.projects(), model.applications(), model.installedApplications(), chooseFile_,
                {[this] { model_->saveRuleEditor(); }, [this] { model_->cancelRuleEditor(); }},
                rowsColumn_->parentWidget());
            // Rows are handled earlier in this method, so an editor opened in the same pass lands
            // below them.
            rowsColumn_->addWidget(editor_);
        }
    }
}

void WorkspaceSettingsPage::refreshLayouts() {
    WorkspaceSettingsModel& model = *model_;
    layoutsPart_->setEnabled(!model.layoutsPartDisabled());
    layoutHeader_->setEnabled(!model.layoutHeaderDisabled());
    {
        // clear(), addItem() and setCurrentIndex() can all change the current index. Blocking
        // keeps those changes from being announced as if they were a choice, and the closing brace
        // lifts the block again.
        const QSignalBlocker blocker(projectPicker_);
        // Rebuilt only when the projects change, so that an open list stays open.
        const auto projects = model.projects();
        if (projects != shownProjects_) {
            shownProjects_ = projects;
            projectPicker_->clear();
            for (const VirtualProject& project : projects)
                projectPicker_->addItem(text(project.name), text(project.id.rawValue));
        }
        // Done even when the list was not rebuilt, since the selection can change alone. An id
        // that is not in the list makes findData() return -1, which leaves the picker with nothing
        // selected.
        projectPicker_->setCurrentIndex(projectPicker_->findData(text(model.selectedProject().rawValue)));
    }
    projectPicker_->setEnabled(!model.projectPickerDisabled());
    projectPicker_->setToolTip(
        model.projectPickerDisabled()
            ? QStringLiteral("Save or discard this project's layout changes before choosing "
                             "another project.")
            : QString());
    arrange_->setEnabled(model.canArrangeWindows());

    const auto applications = model.applications();
    const auto projects = model.layoutProjects();
    // A project deleted meanwhile keeps no editor on screen.
    for (const auto& [project, editor] : editors_)
        if (std::find(projects.begin(), projects.end(), project) == projects.end()) editor->hide();
    for (const ProjectID& project : projects) {
        // The lookup inserts a null pointer for a project seen for the first time, and the
        // reference lets the block below fill that same entry. Later refreshes find the editor and
        // reuse it.
        auto& editor = editors_[project];
        if (!editor) {
            // model.editor() is dereferenced unchecked, so it must return an editor for each
            // project that layoutProjects() lists.
            editor = new ProjectLayoutEditor(*model.editor(project), model.projectName(project),
                                             model.installedApplications(), chooseFile_,
                                             editorsColumn_->parentWidget());
            editorsColumn_->addWidget(editor);
        }
        // New and existing editors alike are refreshed here, so both work from the application
        // list read in this pass.
        editor->refresh(applications);
    }
}

// Returns null for a project without an editor yet. It uses find() because a lookup with [] would
// insert an empty entry.
ProjectLayoutEditor* WorkspaceSettingsPage::layoutEditor(const ProjectID& project) const {
    const auto found = editors_.find(project);
    return found == editors_.end() ? nullptr : found->second;
}

// The page is returned without a parent, so the caller has to place it in a widget tree or delete
// it. The empty chooser makes the constructor fall back to chooseDesktopFile().
QWidget* makeWorkspaceSettingsPage(WorkspaceSettingsModel::Collaborators collaborators,
                                   WorkspaceSettingsModel::SectionKind section,
                                   SettingsPageReporting& reports) {
    auto model = WorkspaceSettingsModel::create(collaborators, section, &reports);
    return new WorkspaceSettingsPage(std::move(model), {});
}

}  // namespace quorvane
