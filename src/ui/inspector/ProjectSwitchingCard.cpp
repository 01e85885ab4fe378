#include "ui/inspector/ProjectSwitchingCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "shortcuts/GlobalShortcutController.h"
#include "store/ProjectStore.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

QString cardText(const std::string& value) {
    return QString::fromStdString(value);
}

// Symbol, name and, when the project has one, its shortcut.
QString switchButtonLabel(const VirtualProject& project) {
    QString label = inspectorSymbolText(cardText(project.symbolName), cardText(project.name));
    if (project.shortcut) label += QStringLiteral("  ") + cardText(project.shortcut->displayString());
    return label;
}

}  // namespace

ProjectSwitchingCard::ProjectSwitchingCard(WorkspaceInspectorModel& model, QWidget* parent)
    : InspectorCard(parent), model_(model) {
    setObjectName(QStringLiteral("projectSwitchingCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    buttonRow_ = new QHBoxLayout();
    buttonRow_->setSpacing(16);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    titles->addWidget(makeInspectorLabel(QString::fromUtf8(inspector_text::projectsTitle),
                                         InspectorTextStyle::headline, InspectorTone::primary, this));
    titles->addWidget(makeInspectorLabel(QString::fromUtf8(inspector_text::projectsSubtitle),
                                         InspectorTextStyle::callout, InspectorTone::secondary, this));
    buttonRow_->addLayout(titles);
    buttonRow_->addStretch();
    auto* progress = new QProgressBar(this);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(40, 8);
    progress->setAccessibleName(QString::fromUtf8(inspector_text::switchingProgressLabel));
    progress_ = progress;
    buttonRow_->addWidget(progress_);
    column->addLayout(buttonRow_);

    shortcutStatus_ =
        makeInspectorLabel(QString(), InspectorTextStyle::callout, InspectorTone::secondary, this);
    column->addWidget(shortcutStatus_);
    diagnostics_ = new QVBoxLayout();
    diagnostics_->setSpacing(4);
    column->addLayout(diagnostics_);
    commandError_ = makeInspectorLabel(QString(), InspectorTextStyle::callout, InspectorTone::red, this);
    commandError_->setObjectName(QStringLiteral("projectErrorMessage"));
    column->addWidget(commandError_);
    lastSwitch_ = makeInspectorLabel(QString(), InspectorTextStyle::callout, InspectorTone::secondary, this);
    lastSwitch_->setObjectName(QStringLiteral("lastSwitch"));
    column->addWidget(lastSwitch_);
    refresh();
}

void ProjectSwitchingCard::refresh() {
    AppRuntimeController& runtime = model_.runtime();
    const auto& projects = runtime.projectStore().projects().get();
    const ProjectID& active = runtime.projectStore().activeProjectID().get();
    const auto& workspace = runtime.workspace().state();
    progress_->setVisible(workspace.isSwitching.get());

    // Rebuilt only when a label, the active project or a project's identity changed.
    std::vector<QString> shown;
    for (const VirtualProject& project : projects)
        shown.push_back((project.id == active ? QStringLiteral("1") : QStringLiteral("0")) + QChar(0) +
                        cardText(project.id.rawValue) + QChar(0) + switchButtonLabel(project));
    if (shown != shownLabels_) {
        for (SettingsButton* button : buttons_) {
            button->hide();
            button->deleteLater();
        }
        buttons_.clear();
        for (const VirtualProject& project : projects) {
            const bool isActive = project.id == active;
            auto* button = SettingsButton::action(switchButtonLabel(project), isActive, this);
            button->setAccessibleName(cardText(switchButtonAccessibilityLabel(project, isActive)));
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, id = project.id] { model_.switchProject(id); });
            buttonRow_->addWidget(button);
            buttons_.push_back(button);
        }
        shownLabels_ = std::move(shown);
    }
    const bool enabled = model_.switchButtonsEnabled();
    for (SettingsButton* button : buttons_) button->setEnabled(enabled);

    const GlobalShortcutController& shortcuts = runtime.shortcuts();
    const ShortcutStatus status = quorvane::shortcutStatus(
        model_.accessibilityTrusted(), projects, shortcuts.registrations().size(),
        shortcuts.diagnostics().size(), runtime.permission().windowManagerAbilities().waylandSession);
    shortcutStatus_->setText(inspectorSymbolText(cardText(status.symbolName), cardText(status.text)));
    setInspectorTone(*shortcutStatus_, status.isWarning ? InspectorTone::orange : InspectorTone::secondary);

    for (QLabel* row : diagnosticRows_) {
        row->hide();
        row->deleteLater();
    }
    diagnosticRows_.clear();
    for (const GlobalShortcutDiagnostic& diagnostic : shortcuts.diagnostics()) {
        auto* row = makeInspectorLabel(cardText(shortcutDiagnosticText(diagnostic)),
                                       InspectorTextStyle::monospacedCaption, InspectorTone::orange, this);
        row->setTextInteractionFlags(Qt::TextSelectableByMouse);
        diagnostics_->addWidget(row);
        diagnosticRows_.push_back(row);
    }

    const auto& error = model_.projectErrorMessage().get();
    commandError_->setVisible(error.has_value());
    commandError_->setText(error ? cardText(*error) : QString());

    const auto& results = workspace.results.get();
    lastSwitch_->setVisible(!results.empty());
    if (!results.empty()) {
        // The controller keeps its results oldest first: the line tells the newest switch.
        const SwitchResultLine line = switchResultLine(results.back(), projects);
        lastSwitch_->setText(inspectorSymbolText(cardText(line.symbolName), cardText(line.text)));
        setInspectorTone(*lastSwitch_, line.isWarning ? InspectorTone::orange : InspectorTone::secondary);
    }
}

}  // namespace quorvane
