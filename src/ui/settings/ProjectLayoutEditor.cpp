/*
 * Lays out a project's layout settings in two columns and connects each control to one shared
 * model. Controls write to the model through callbacks, and refresh() carries the model's state
 * back to the widgets. The constructor does not call refresh(), so the owner must do so before
 * sliders, card selection, description and status appear. Sliders are kept while their titles stay
 * the same and replaced otherwise. The app options are built on demand by makeAppOptions() from
 * the stored application list, so refresh() has to store a new list before it opens them again.
 */
#include "ui/settings/ProjectLayoutEditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/board/LayoutPresetIcon.h"
#include "ui/models/LayoutPresetName.h"
#include "ui/settings/LayoutOptionSlider.h"
#include "ui/settings/SettingsApplicationPicker.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsCanvas.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsMessageColour.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsSelectionSurface.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {
namespace {

// The order sets both the place of each card in the grid and its index in cards_, so the two
// arrays must keep the same length.
constexpr std::array<LayoutPreset, 5> presets{LayoutPreset::freeform, LayoutPreset::split,
                                              LayoutPreset::masterAndStack, LayoutPreset::grid,
                                              LayoutPreset::focus};

// A preset card: the icon over the title on the kit's selectable tile; a click anywhere selects it.
class PresetCard final : public SettingsSelectionSurface {
public:
    // The callback must not be empty, since a click calls it without a test.
    PresetCard(LayoutPreset preset, std::function<void()> pressed, QWidget* parent)
        : SettingsSelectionSurface(7, true, false, parent), pressed_(std::move(pressed)) {
        const QString title = QString::fromUtf8(layoutPresetDisplayName(preset).data(),
                                                static_cast<int>(layoutPresetDisplayName(preset).size()));
        setAccessibleName(title);
        setMinimumWidth(86);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(10);
        column->addWidget(new LayoutPresetIcon(preset, 38, palette().color(QPalette::WindowText), this), 0,
                          Qt::AlignHCenter);
        auto* label = new QLabel(title, this);
        label->setFont(settingsFont(10, QFont::Medium));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        // A fixed height keeps the cards equally tall whether a title takes one line or wraps onto
        // a second.
        label->setFixedHeight(30);
        column->addWidget(label);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that was pressed even when the pointer has left it.
        // The test of the position lets the user cancel by dragging off the card.
        if (isEnabled() && rect().contains(event->position().toPoint())) pressed_();
    }

private:
    std::function<void()> pressed_;
};

// A string_view need not end in a null character, so the length is passed along.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

// The model and the installed applications are held by reference and must outlive the editor; the
// name and the file chooser are stored here.
ProjectLayoutEditor::ProjectLayoutEditor(ProjectLayoutEditorModel& model, std::string projectName,
                                         InstalledApplicationsReading& installed,
                                         DesktopFileChoosing chooseFile, QWidget* parent)
    : QWidget(parent),
      model_(model),
      projectName_(std::move(projectName)),
      installed_(installed),
      chooseFile_(std::move(chooseFile)) {
    auto* columns = new SettingsCanvasColumnsLayout(24, 350, this);

    // Column 1: the arrangement preview.
    auto* surface = new SettingsCanvasSurface(this);
    preview_ = surface;
    canvas_ = new SettingsLayoutCanvas(surface);
    surface->content()->addWidget(canvas_);
    surface->content()->addWidget(makeSettingsCaption(
        QString::fromStdString(projectName_) + QStringLiteral(" · Arrangement preview"), surface));
    auto* cardGrid = new QGridLayout;
    cardGrid->setVerticalSpacing(8);
    for (std::size_t index = 0; index < presets.size(); ++index) {
        const LayoutPreset preset = presets[index];
        // The preset is captured by value because the loop variable is gone when the card is
        // clicked. The click changes only the model; the card's selected look is set in refresh().
        cards_[index] = new PresetCard(
            preset, [this, preset] { model_.selectPreset(preset); }, surface);
        // Three cards to a row: indices 0 to 2 fill the first row, and 3 and 4 take columns 0 and
        // 1 of the second.
        cardGrid->addWidget(cards_[index], static_cast<int>(index / 3), static_cast<int>(index % 3));
    }
    surface->content()->addLayout(cardGrid);
    description_ = makeSettingsCaption(QString(), surface);
    description_->setFont(settingsFont(12));
    surface->content()->addWidget(description_);
    columns->addWidget(surface);

    // Column 2: sliders, app options, the save row.
    auto* controls = new QWidget(this);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    spacing_ = new SettingsControlGroup(QStringLiteral("Spacing & size"), QString(), controls);
    auto* sliderHolder = new QWidget(spacing_);
    // Stays empty here; rebuildSliders() fills it and uses the holder as the parent of each
    // slider.
    sliderColumn_ = new QVBoxLayout(sliderHolder);
    sliderColumn_->setContentsMargins(0, 6, 0, 0);
    sliderColumn_->setSpacing(20);
    spacing_->content()->addWidget(sliderHolder);
    column->addWidget(spacing_);

    // The panel's contents are not created here but by the callback, which reads the draft and the
    // application list as they are when it runs.
    appOptions_ = new SettingsDisclosureGroup(
        makeSettingsCaption(QStringLiteral("App options"), controls), [this] { return makeAppOptions(); },
        controls);
    column->addWidget(appOptions_);
    invalid_ = makeSettingsCaption(QString::fromUtf8(ProjectLayoutEditorModel::invalidText), controls);
    setSettingsMessageColour(*invalid_, settingsErrorColour);
    column->addWidget(invalid_);

    // One widget holds the buttons and the status, so that refresh() can disable them together.
    buttonRow_ = new QWidget(controls);
    auto* row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 0, 0, 0);
    save_ = SettingsButton::action(QStringLiteral("Save changes"), true, buttonRow_);
    save_->setAccessibleName(QStringLiteral("Apply layout settings for ") +
                             QString::fromStdString(projectName_));
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.saveChanges(); });
    discard_ = SettingsButton::action(QStringLiteral("Discard changes"), false, buttonRow_);
    connect(discard_, &QAbstractButton::clicked, this, [this] { model_.discardChanges(); });
    status_ = makeSettingsCaption(QString(), buttonRow_);
    row->addWidget(save_);
    row->addWidget(discard_);
    row->addWidget(status_);
    row->addStretch();
    column->addWidget(buttonRow_);
    column->addStretch();
    columns->addWidget(controls);
}

// Can run many times in the editor's life, and each run replaces the pointers to the panel's
// controls. The controls take their first values from the current draft, so nothing has to be
// remembered while the panel is closed.
QWidget* ProjectLayoutEditor::makeAppOptions() {
    auto* holder = new QWidget;
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 12, 0, 0);
    outer->setSpacing(12);
    auto* group = new SettingsControlGroup(
        QStringLiteral("Apps & behavior"),
        QStringLiteral("Choose the main app and which windows keep their own placement."), holder);
    // refreshAppOptions() takes this pointer as the sign that the whole panel exists.
    appOptionsGroup_ = group;
    // The picker reads and writes the draft through these two functions, so the editor keeps no
    // copy of the main app.
    SettingsApplicationPickerModel::Binding binding{
        [this] { return model_.draft().primaryApplication; },
        [this](std::string identifier) { model_.setPrimaryApplication(std::move(identifier)); }};
    mainApp_ =
        new SettingsApplicationPicker(SettingsApplicationPickerModel("Main app", std::move(binding),
                                                                     applications_, installed_, chooseFile_),
                                      group);
    group->content()->addWidget(mainApp_);
    useAnyApp_ = SettingsButton::action(QStringLiteral("Use any app"), false, group);
    connect(useAnyApp_, &QAbstractButton::clicked, this, [this] { model_.useAnyApp(); });
    group->content()->addWidget(useAnyApp_, 0, Qt::AlignLeft);
    if (model_.showsManualOrderNote())
        group->content()->addWidget(
            makeSettingsCaption(QString::fromUtf8(ProjectLayoutEditorModel::manualOrderText), group));

    // The field has the group's width to itself, so that its placeholder fits on one line where it can;
    // the menu that adds a discovered application to it goes below.
    const QString placeholder = QStringLiteral("Floating application IDs, separated by commas");
    floating_ = new SettingsTextField(placeholder, false, group);
    floating_->setAccessibleName(placeholder);
    floating_->editor()->setAccessibleName(placeholder);
    // Filled before onTextChanged is assigned, so the first text cannot go back to the model as an
    // edit.
    floating_->setText(QString::fromStdString(model_.draft().floatingApplications));
    floating_->onTextChanged = [this](const QString& text) {
        model_.setFloatingApplications(text.toStdString());
    };
    group->content()->addWidget(floating_);
    group->content()->addWidget(
        new DiscoveredApplicationMenu(
            discoveredApplicationEntries(applications_, installed_),
            [this](const std::string& identifier) { model_.addFloatingApplication(identifier); }, group),
        0, Qt::AlignLeft);
    group->content()->addWidget(makeSettingsCaption(
        QStringLiteral("Floating apps keep user placement but still hide with their project. A window’s "
                       "Floating/Tiled override wins over this list; safety exclusions always win."),
        group));
    tileNew_ =
        new SettingsToggleRow(QStringLiteral("Arrange new windows automatically"), std::nullopt, group);
    tileNew_->onToggled = [this](bool on) { model_.setTileNewWindows(on); };
    group->content()->addWidget(tileNew_);
    group->content()->addWidget(makeSettingsCaption(
        QStringLiteral("Keep the layout up to date as windows join or leave this project."), group));
    outer->addWidget(group);
    // Has to follow the creation of all the controls: once the group exists, refreshAppOptions()
    // uses the others without testing them.
    refreshAppOptions();
    return holder;
}

// Compares titles to decide whether the present sliders still serve. The same titles in the same
// order keep the widgets, so a drag survives a refresh; a title added, removed or moved replaces
// them all.
void ProjectLayoutEditor::rebuildSliders() {
    const auto options = model_.sliders();
    std::vector<std::string> titles;
    for (const auto& option : options) titles.push_back(option.title);
    if (titles == sliderTitles_) {
        // A slider being dragged is left alone, so that a refresh caused by the drag does not pull
        // the handle from under the pointer.
        for (LayoutOptionSlider* slider : sliders_)
            if (!slider->model().isEditing()) slider->refresh();
        return;
    }
    sliderTitles_ = titles;
    // Hiding a visible slider runs its hideEvent(), which commits a pending value before the
    // widget goes. deleteLater() waits for the event loop, so a slider whose own signal led here
    // is not destroyed inside its handler.
    for (LayoutOptionSlider* slider : sliders_) {
        slider->hide();
        slider->deleteLater();
    }
    sliders_.clear();
    for (const auto& option : options) {
        auto* slider = new LayoutOptionSlider(model_.sliderModel(option), sliderColumn_->parentWidget());
        sliderColumn_->addWidget(slider);
        sliders_.push_back(slider);
    }
}

void ProjectLayoutEditor::refreshAppOptions() {
    // While the panel is closed there is nothing to update, and the next build reads the draft
    // itself.
    if (!appOptionsGroup_) return;
    appOptionsGroup_->setEnabled(!model_.isLiveUpdating());
    mainApp_->refresh();
    // With no main app chosen there is nothing for the button to clear.
    useAnyApp_->setEnabled(!model_.draft().primaryApplication.empty());
    floating_->setText(QString::fromStdString(model_.draft().floatingApplications));
    tileNew_->setOn(model_.draft().tileNewWindows);
}

void ProjectLayoutEditor::refresh(const std::vector<std::string>& applications) {
    // Visibility changes first, but the rest is updated for a hidden editor too, so it is already
    // current when its project is selected.
    setVisible(model_.isSelected());
    if (applications != applications_ && appOptions_->isExpanded()) {
        // The menus list the new applications when the options are built again.
        applications_ = applications;
        // Closing and opening again is what replaces the panel, so its controls are new widgets
        // afterwards. The list is stored beforehand because makeAppOptions() reads it. A closed
        // panel skips this and only has its list stored below.
        appOptions_->setExpanded(false);
        appOptions_->setExpanded(true);
    }
    applications_ = applications;
    const ProjectLayoutDraft& draft = model_.draft();
    // Disabling the surface disables the cards inside it, and PresetCard ignores clicks while
    // disabled.
    preview_->setEnabled(!model_.isLiveUpdating());
    canvas_->setDraft(draft);
    for (std::size_t index = 0; index < presets.size(); ++index) {
        cards_[index]->setSelected(presets[index] == draft.preset);
        // Repeats the selection in words for screen readers, and clears them from a card that is
        // no longer selected.
        cards_[index]->setAccessibleDescription(presets[index] == draft.preset ? QStringLiteral("selected")
                                                                               : QString());
    }
    description_->setText(fromView(layoutPresetDescription(draft.preset)));
    // The freeform preset hides the whole group, title included, though the sliders below are
    // still brought up to date.
    spacing_->setVisible(draft.preset != LayoutPreset::freeform);
    rebuildSliders();
    refreshAppOptions();
    invalid_->setVisible(!model_.draftIsValid());
    // A disabled row keeps both buttons disabled whatever the next lines set; their own states
    // count again once the row is enabled.
    buttonRow_->setEnabled(!model_.isLiveUpdating());
    save_->setEnabled(model_.canSave());
    discard_->setEnabled(model_.canDiscard());
    status_->setText(QString::fromStdString(model_.statusText()));
}

}  // namespace quorvane
