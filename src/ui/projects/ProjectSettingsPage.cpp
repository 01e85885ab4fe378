/*
 * Builds the scrollable settings page for projects and keeps it in step with a
 * ProjectSettingsModel. Control handlers hand their input to the model, and refresh() then reads
 * the model back into the widgets, so the screen shows what the model accepted rather than what
 * was clicked or typed. Field edits take the path through edit(), while selecting, moving,
 * retrying and deleting call the model directly. refresh() also runs on the model's own signal and
 * ends in syncSheet(), which opens or closes the deletion sheet. The constructor has to create the
 * widgets before its first refresh, because refresh() dereferences them unchecked.
 */
#include "ui/projects/ProjectSettingsPage.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "ui/models/SystemProjectEditingWorkspace.h"
#include "ui/projects/ProjectDeletionSheet.h"
#include "ui/projects/ProjectVisuals.h"
#include "ui/projects/ShortcutRecorderField.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsTextField.h"

namespace quorvane {

namespace {

// Shared by paintRed() and by refresh(), which recolours the status label according to the current
// status.
const QColor errorRed(0xff, 0x3b, 0x30);

// Changes one role in a copy of the label's palette, so the label's other colours stay as they
// are.
void paintRed(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, errorRed);
    label->setPalette(palette);
}

// The buttons are checkable but belong to no exclusive group. A click toggles the clicked button
// by itself, and refresh() then sets the checked state of the chips, symbols and swatches from the
// model.
QToolButton* makeToolButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

SettingsControlGroup* makeGroup(const char* title, QWidget* parent) {
    return new SettingsControlGroup(QString::fromUtf8(title), QString(), parent);
}

// A square of the project's colour at low opacity carrying its symbol.
class SymbolTile final : public QWidget {
public:
    // The fixed 44-pixel side and the inset of 11 on each edge in paintEvent leave a 22 by 22 area
    // for the symbol.
    explicit SymbolTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }
    void setProject(const VirtualProject& project) {
        project_ = project;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at paint time, so a change between light and dark palettes shows
        // at the next repaint. Only this copy gets the 12 percent opacity; the symbol below is
        // painted with a fresh, full-strength colour.
        QColor fill = projectQColor(project_.color, isDarkPalette(palette()));
        fill.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        paintProjectSymbol(painter, QRectF(rect()).adjusted(11, 11, -11, -11), project_.symbolName,
                           projectQColor(project_.color, isDarkPalette(palette())));
    }

private:
    VirtualProject project_;
};

// A colour swatch: a 25-point disc with a check mark when selected.
class Swatch final : public QToolButton {
public:
    // The disc carries no text, so the colour's label serves as both tooltip and accessible name.
    Swatch(ProjectColor color, QWidget* parent) : QToolButton(parent), color_(color) {
        setCheckable(true);
        setFixedSize(31, 31);
        setToolTip(QString::fromStdString(projectColorLabel(color)));
        setAccessibleName(toolTip());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 3 turns the 31-pixel button into a disc of 25, running from 3 to 28 on both
        // axes.
        const QRectF disc = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(projectQColor(color_, isDarkPalette(palette())));
        painter.drawEllipse(disc);
        if (!isChecked()) return;
        QColor ring = palette().color(QPalette::WindowText);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 2 is centred on its path. Shrinking the ellipse by 1 therefore puts the
        // outer edge of the ring exactly on the edge of the disc instead of outside it.
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(QColor(0, 0, 0, 204), 2));
        // The two strokes share their lower point. With the disc spanning 3 to 28 and its centre
        // at 15.5, the mark runs from (10.5, 15.5) down to (14.5, 20) and up to (21, 11).
        painter.drawLine(QPointF(disc.left() + 7.5, disc.center().y()),
                         QPointF(disc.center().x() - 1, disc.bottom() - 8));
        painter.drawLine(QPointF(disc.center().x() - 1, disc.bottom() - 8),
                         QPointF(disc.right() - 7, disc.top() + 8));
    }

private:
    ProjectColor color_;
};

}  // namespace

// The page stores `layout` by reference and `reports` as a plain pointer, so both must outlive it.
// The number of the shown page is read once here, because the destructor has to withdraw the
// reports of the page this was built as, even if another one is shown by then.
ProjectSettingsPage::ProjectSettingsPage(std::shared_ptr<ProjectSettingsModel> model,
                                         KeyboardLayoutReading& layout, QWidget* parent,
                                         SettingsPageReporting* reports,
                                         std::unique_ptr<ProjectEditingWorkspace> ownedWorkspace)
    : QWidget(parent),
      ownedWorkspace_(std::move(ownedWorkspace)),
      model_(std::move(model)),
      layout_(layout),
      reports_(reports),
      reportsPage_(reports != nullptr ? reports->shownPage : 0) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    content_ = new QWidget;
    // The column stops growing at 720 pixels. The wrapper around it takes the full width of the
    // scroll area, and its layout centres the capped column in whatever is left over.
    content_->setMaximumWidth(720);
    auto* centering = new QWidget;
    auto* centeringRow = new QHBoxLayout(centering);
    centeringRow->addWidget(content_);
    scroll->setWidget(centering);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* stripArea = new QScrollArea(content_);
    stripArea->setFrameShape(QFrame::NoFrame);
    stripArea->setWidgetResizable(true);
    stripArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stripWidget = new QWidget;
    strip_ = new QHBoxLayout(stripWidget);
    strip_->setContentsMargins(0, 0, 0, 0);
    strip_->setSpacing(8);
    newProject_ = new QToolButton(stripWidget);
    newProject_->setText(QStringLiteral("New project"));
    newProject_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newProject_->setAutoRaise(true);
    QObject::connect(newProject_, &QToolButton::clicked, this, [this] { model_->addProject(); });
    strip_->addWidget(newProject_);
    strip_->addStretch(1);
    stripArea->setWidget(stripWidget);
    // The height is measured once, while the strip holds only the "New project" button. Chips
    // added later don't change it; they make the strip wider, and it scrolls sideways.
    stripArea->setFixedHeight(stripWidget->sizeHint().height() + 16);
    column->addWidget(stripArea);

    placeholder_ = makePlainLabel("Select a Project", content_);
    placeholder_->setAlignment(Qt::AlignCenter);
    column->addWidget(placeholder_);
    editor_ = buildEditor();
    column->addWidget(editor_);

    statusRow_ = new QWidget(content_);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(12, 12, 12, 12);
    status_ = makePlainLabel("", statusRow_);
    status_->setWordWrap(true);
    retry_ = new QPushButton(QStringLiteral("Retry"), statusRow_);
    QObject::connect(retry_, &QPushButton::clicked, this, [this] { model_->retry(); });
    statusLayout->addWidget(status_, 1);
    statusLayout->addWidget(retry_);
    column->addWidget(statusRow_);
    column->addStretch(1);

    // From here on the model can trigger refresh() at any time, so the subscription comes after
    // the last widget is created. rebuildChips() also relies on that order, as it goes on to
    // colour the symbol buttons made in buildEditor().
    connection_ = model_->subscribe([this] { refresh(); });
    rebuildChips();
    refresh();
}

// Disconnecting comes first so that no model signal can start a refresh() on a page that is being
// torn down. `sheet_` is a QPointer and reads as null if the sheet was already destroyed.
ProjectSettingsPage::~ProjectSettingsPage() {
    connection_.disconnect();
    if (sheet_) sheet_->deleteLater();
    // A page that goes away holds no operation the window waits for.
    if (reports_ != nullptr) reports_->withdraw(reportsPage_);
}

// Creates the controls once and leaves them without project data; refresh() fills them for the
// selected project. The returned widget is hidden while there is no project to edit.
QWidget* ProjectSettingsPage::buildEditor() {
    auto* editor = new QWidget(content_);
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // "Project": the symbol tile and the name.
    auto* projectGroup = makeGroup("Project", editor);
    auto* projectRow = new QHBoxLayout;
    projectGroup->content()->addLayout(projectRow);
    projectRow->setSpacing(14);
    symbolTile_ = new SymbolTile(projectGroup);
    projectRow->addWidget(symbolTile_);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(6);
    nameColumn->addWidget(makePlainLabel("Name", projectGroup));
    auto* nameField = new SettingsTextField(QStringLiteral("Name"), false, projectGroup);
    nameField->setMaximumWidth(320);
    name_ = nameField->editor();
    name_->setAccessibleName(QStringLiteral("Project name"));
    name_->setAccessibleDescription(
        QStringLiteral("Names may be duplicated; Quorvane preserves the project’s internal identity."));
    // textEdited fires for user input but not for setText(), so the text that refresh() writes
    // into the field doesn't come back as another edit.
    QObject::connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([&](VirtualProject& project) { project.name = text.toStdString(); });
    });
    nameColumn->addWidget(nameField);
    projectRow->addLayout(nameColumn, 1);
    column->addWidget(projectGroup);

    // "Appearance": the symbol grid and the colour swatches.
    auto* appearance = makeGroup("Appearance", editor);
    QVBoxLayout* appearanceColumn = appearance->content();
    appearanceColumn->addWidget(makePlainLabel("Symbol", appearance));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const auto& choice : projectSymbolPalette()) {
        auto* cell = makeToolButton(appearance);
        cell->setFixedSize(42, 34);
        cell->setToolTip(QString::fromUtf8(choice.label));
        cell->setAccessibleName(cell->toolTip());
        // The drawn symbol alone; refreshSymbols colours it.
        cell->setToolButtonStyle(Qt::ToolButtonIconOnly);
        cell->setIconSize(QSize(17, 17));
        // The handler outlives this loop, so it captures its own copy of the symbol name.
        const std::string symbol = choice.symbolName;
        QObject::connect(cell, &QToolButton::clicked, this, [this, symbol] {
            edit([&](VirtualProject& project) { project.symbolName = symbol; });
        });
        // Seven cells fill a row: the tenth choice has index 9 and lands in row 1, column 2.
        // `symbols_` keeps the order of the palette, which refreshSymbols() needs to match buttons
        // to choices by index.
        grid->addWidget(cell, index / 7, index % 7);
        symbols_.push_back(cell);
        ++index;
    }
    appearanceColumn->addLayout(grid);
    auto* divider = new QFrame(appearance);
    divider->setFrameShape(QFrame::HLine);
    appearanceColumn->addWidget(divider);
    appearanceColumn->addWidget(makePlainLabel("Color", appearance));
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(12);
    // The order of this list is a rule, not just a layout. refresh() checks the swatch whose
    // position equals the numeric value of the project's colour, so the third swatch, orange, is
    // checked when that value is 2. A colour added or moved here must stay in line with the
    // enumeration.
    for (const auto color :
         {ProjectColor::blue, ProjectColor::indigo, ProjectColor::orange, ProjectColor::green,
          ProjectColor::mint, ProjectColor::purple, ProjectColor::pink, ProjectColor::red}) {
        auto* swatch = new Swatch(color, appearance);
        QObject::connect(swatch, &QToolButton::clicked, this,
                         [this, color] { edit([&](VirtualProject& project) { project.color = color; }); });
        swatches->addWidget(swatch);
        colors_.push_back(swatch);
    }
    swatches->addStretch(1);
    appearanceColumn->addLayout(swatches);
    column->addWidget(appearance);

    // "Global shortcut": the recorder, its help and its warning.
    auto* shortcut = makeGroup("Global shortcut", editor);
    QVBoxLayout* shortcutColumn = shortcut->content();
    auto* recorderRow = new QHBoxLayout;
    recorderRow->addWidget(makePlainLabel("Switch to this project", shortcut));
    recorderRow->addStretch(1);
    recorder_ = new ShortcutRecorderField(std::nullopt, layout_, shortcut);
    recorder_->setFixedSize(220, 30);
    // The recorder is a child widget and is destroyed by the QWidget base, after the page's own
    // members are gone. The rejection and recording callbacks therefore hold the model weakly and
    // do nothing once it has been released.
    std::weak_ptr<ProjectSettingsModel> weak = model_;
    recorder_->setOnChange([this](const std::optional<ShortcutChord>& chord) {
        edit([&](VirtualProject& project) { project.shortcut = chord; });
    });
    recorder_->setOnRejection([weak](const std::optional<std::string>& text) {
        if (auto model = weak.lock()) model->setShortcutRejection(text);
    });
    recorder_->setOnRecordingChange([weak](bool recording) {
        if (auto model = weak.lock()) model->recordingChanged(recording);
    });
    recorderRow->addWidget(recorder_);
    shortcutColumn->addLayout(recorderRow);
    auto* help = makePlainLabel(
        "Click to record, then press a key with Super, Ctrl, or Alt; you can add Shift. Alt without Super "
        "or Ctrl works only for keys that don’t type a character. Escape cancels; Delete clears.",
        shortcut);
    help->setWordWrap(true);
    help->setForegroundRole(QPalette::PlaceholderText);
    shortcutColumn->addWidget(help);
    warning_ = makePlainLabel("", shortcut);
    warning_->setWordWrap(true);
    paintRed(warning_);
    shortcutColumn->addWidget(warning_);
    column->addWidget(shortcut);

    // "Manage project": order and deletion.
    auto* manage = makeGroup("Manage project", editor);
    QVBoxLayout* manageColumn = manage->content();
    manageColumn->setSpacing(14);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(makePlainLabel("Project order", manage));
    orderRow->addStretch(1);
    moveEarlier_ = new QPushButton(QStringLiteral("← Move earlier"), manage);
    moveLater_ = new QPushButton(QStringLiteral("Move later →"), manage);
    // refresh() passes the same offsets, -1 and +1, to canMoveSelectedProject() to decide whether
    // each button is enabled.
    QObject::connect(moveEarlier_, &QPushButton::clicked, this, [this] { model_->moveSelectedProject(-1); });
    QObject::connect(moveLater_, &QPushButton::clicked, this, [this] { model_->moveSelectedProject(+1); });
    orderRow->addWidget(moveEarlier_);
    orderRow->addWidget(moveLater_);
    manageColumn->addLayout(orderRow);
    auto* manageDivider = new QFrame(manage);
    manageDivider->setFrameShape(QFrame::HLine);
    manageColumn->addWidget(manageDivider);
    auto* deleteRow = new QHBoxLayout;
    auto* deleteText = makePlainLabel("Delete this project", manage);
    deleteText->setForegroundRole(QPalette::PlaceholderText);
    deleteRow->addWidget(deleteText);
    deleteRow->addStretch(1);
    delete_ = new QPushButton(QStringLiteral("Delete project…"), manage);
    delete_->setObjectName(QStringLiteral("destructive"));
    // The click only asks the model for a deletion. The sheet appears when a later refresh() finds
    // that the model holds a sheet model.
    QObject::connect(delete_, &QPushButton::clicked, this, [this] { model_->requestDeletion(); });
    deleteRow->addWidget(delete_);
    manageColumn->addLayout(deleteRow);
    column->addWidget(manage);

    validation_ = makePlainLabel("", editor);
    validation_->setWordWrap(true);
    paintRed(validation_);
    column->addWidget(validation_);
    return editor;
}

ProjectDeletionSheet* ProjectSettingsPage::deletionSheet() const {
    return sheet_;
}

// The first project is selected on showing, not in the constructor, so building the page alone
// makes no selection. The model is asked again on each show event.
void ProjectSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->selectFirstProjectIfNeeded();
}

// Applies one change to a copy of the edited project and submits the whole project, so a handler
// touches its own field and the others go back as they were. Without a selected project the input
// is ignored.
void ProjectSettingsPage::edit(const std::function<void(VirtualProject&)>& change) {
    auto project = model_->editorProject();
    if (!project) return;
    change(*project);
    model_->editSelectedProject(*project);
    refresh();  // a dropped edit shows the previous value again
}

void ProjectSettingsPage::rebuildChips() {
    // A chip's click handler calls refresh(), which can lead back here while that chip is still
    // emitting its signal. Deferred deletion keeps the button alive until the handler has
    // returned.
    for (QToolButton* chip : chips_) chip->deleteLater();
    chips_.clear();
    // `chips_` and `chipProjects_` run in parallel: entry i of one belongs to entry i of the
    // other. The copy is also what refresh() compares with the model to see whether the strip is
    // out of date.
    chipProjects_ = model_->projects();
    int position = 0;
    for (const auto& project : chipProjects_) {
        auto* chip = makeToolButton(newProject_->parentWidget());
        // Qt reads an ampersand in button text as a mnemonic marker, so a name such as "R&D" can't
        // be used as it is.
        chip->setText(withoutMnemonics(project.name));
        chip->setIconSize(QSize(16, 16));
        // The handler keeps the ID rather than a position or a reference, since `chipProjects_` is
        // replaced on every rebuild.
        const ProjectID id = project.id;
        QObject::connect(chip, &QToolButton::clicked, this, [this, id] {
            model_->select(id);
            // Clicking the chip of the selected project unchecks it. This refresh checks it again
            // even if the model sees no change and sends no signal.
            refresh();
        });
        // Inserting from position 0 puts the chips before the "New project" button. Three projects
        // take positions 0 to 2 and push the button to 3, with the stretch still behind it.
        strip_->insertWidget(position++, chip);
        chips_.push_back(chip);
    }
    refreshSymbols();
}

void ProjectSettingsPage::refreshSymbols() {
    const QPalette& colours = palette();
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setIcon(projectSymbolIcon(chipProjects_[i].symbolName, colours.color(QPalette::WindowText),
                                             chips_[i]->iconSize().width()));
    const auto project = model_->editorProject();
    const auto& symbols = projectSymbolPalette();
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        // The chosen symbol in the primary colour, the others in the secondary colour.
        const bool chosen = project && project->symbolName == symbols[i].symbolName;
        symbols_[i]->setChecked(chosen);
        symbols_[i]->setIcon(projectSymbolIcon(
            symbols[i].symbolName, colours.color(chosen ? QPalette::WindowText : QPalette::PlaceholderText),
            symbols_[i]->iconSize().width()));
    }
}

void ProjectSettingsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are drawn in a given colour and don't follow the palette, so they are made again.
    // SymbolTile and Swatch look up their colours while painting and need no call here.
    if (event->type() == QEvent::PaletteChange) refreshSymbols();
}

// Copies the model's whole state into the widgets and can be called at any time, also when nothing
// has changed.
void ProjectSettingsPage::refresh() {
    // This comes first because the loop below indexes `chipProjects_` by chip. A refresh that
    // leaves the project list equal, such as one for a new status, keeps the existing buttons.
    if (model_->projects() != chipProjects_) rebuildChips();
    const auto& selected = model_->selectedID();
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i]->setChecked(selected && chipProjects_[i].id == *selected);
    }

    setEnabled(!model_->isDisabled());
    // Unlike disabling, this keeps the controls at their normal look while mouse events no longer
    // reach the content or its children.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents, model_->ignoresInput());

    const auto project = model_->editorProject();
    placeholder_->setVisible(!project);
    editor_->setVisible(project.has_value());
    if (project) {
        static_cast<SymbolTile*>(symbolTile_)->setProject(*project);
        const QString name = QString::fromStdString(project->name);
        // setText() moves the cursor to the end. Skipping it for equal text lets the user type in
        // the middle of a name, although every keystroke leads to a refresh.
        if (name_->text() != name) name_->setText(name);
        refreshSymbols();
        for (std::size_t i = 0; i < colors_.size(); ++i) {
            colors_[i]->setChecked(static_cast<std::size_t>(project->color) == i);
        }
        recorder_->setShortcut(project->shortcut);
        const auto warning = model_->shortcutWarning();
        warning_->setText(warning ? QStringLiteral("⚠ ") + QString::fromStdString(*warning) : QString());
        warning_->setVisible(warning.has_value());
        moveEarlier_->setEnabled(model_->canMoveSelectedProject(-1));
        moveLater_->setEnabled(model_->canMoveSelectedProject(+1));
        delete_->setEnabled(model_->canRequestDeletion());
        delete_->setToolTip(QString::fromStdString(model_->deletionHelp()));
        const auto validation = model_->validationText();
        validation_->setText(QString::fromStdString(validation.value_or("")));
        validation_->setVisible(validation.has_value());
    }

    const auto status = model_->status();
    statusRow_->setVisible(status.kind != ProjectSettingsStatus::Kind::none);
    const bool warningSymbol = status.isError;
    // The check mark is for messages that aren't errors; an error of any kind gets the warning
    // sign, and the remaining states show their text alone.
    const bool checkSymbol = status.kind == ProjectSettingsStatus::Kind::message && !status.isError;
    status_->setText((warningSymbol ? QStringLiteral("⚠ ")
                      : checkSymbol ? QStringLiteral("✓ ")
                                    : QString()) +
                     QString::fromStdString(status.text));
    QPalette palette = status_->palette();
    // The local variable hides the method of the same name, so `this->` is needed to reach the
    // page's palette.
    palette.setColor(QPalette::WindowText,
                     status.isError ? errorRed : this->palette().color(QPalette::PlaceholderText));
    status_->setPalette(palette);
    status_->setAlignment(status.kind == ProjectSettingsStatus::Kind::notReady ? Qt::AlignCenter
                                                                               : Qt::AlignLeft);
    retry_->setVisible(status.kind == ProjectSettingsStatus::Kind::saveError);
    retry_->setEnabled(status.retryEnabled);
    // The page never holds changes to apply; the window stays on it while an operation or the sheet is open.
    if (reports_ != nullptr) {
        reports_->hasDraft.set(false);
        reports_->hasOperation.set(model_->holdsOperation());
    }
    syncSheet();
}

// Brings the sheet in line with the model by comparing the model it was built on. A null or
// different sheet model closes the current sheet, and clearing `sheet_` at once lets the second
// step open a replacement in the same call.
void ProjectSettingsPage::syncSheet() {
    const auto& sheetModel = model_->deletionSheet();
    if (sheet_ && sheet_->model() != sheetModel) {
        // The page's deletion ended: close the sheet once its own handlers returned.
        sheet_->hide();
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    if (sheetModel && !sheet_) {
        sheet_ = new ProjectDeletionSheet(sheetModel, this);
        // Closing the sheet by Cancel or Escape is passed on so that the model drops its request;
        // otherwise the next refresh would find the sheet model still set.
        QObject::connect(sheet_, &QDialog::rejected, this, [this] { model_->dismissDeletion(); });
        sheet_->open();
    }
}

// Returns a page without a parent, which the caller has to place or delete. `reports` must outlive
// the page, whose destructor still uses it.
QWidget* makeProjectSettingsPage(AppRuntimeController& runtime, MainExecutor& mainExecutor,
                                 KeyboardLayoutReading& layout, UuidGenerating& uuids,
                                 SettingsPageReporting& reports) {
    auto workspace = std::make_unique<SystemProjectEditingWorkspace>(runtime.projectStore(),
                                                                     runtime.collaborators().workspace);
    auto translation = std::make_shared<CurrentKeyboardLayout>(layout);
    auto model = ProjectSettingsModel::create(mainExecutor, *workspace, runtime.projectAutosave(),
                                              *translation, uuids);
    // The model was given plain references to the workspace and the translation, so the page takes
    // over both. Moving the unique_ptr leaves the workspace at its address, and the page declares
    // both holders before `model_`, so its own hold on the model is released first.
    auto* page = new ProjectSettingsPage(model, layout, nullptr, &reports, std::move(workspace));
    page->keepAlive(std::move(translation));
    return page;
}

}  // namespace quorvane
