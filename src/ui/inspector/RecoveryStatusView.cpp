#include "ui/inspector/RecoveryStatusView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>
#include <optional>

#include "persistence/WorkspaceMutationController.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "store/ProjectStore.h"
#include "ui/LiteralText.h"
#include "ui/inspector/InspectorStyle.h"
#include "ui/models/DateTimeText.h"
#include "ui/models/RecoveryStatusActions.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

std::string userDateText(double date) {
    return abbreviatedDateTimeText(date);
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr const char* countTitles[] = {"Matched",       "Pending",      "Ambiguous",
                                       "Launch failed", "Frame failed", "Visibility failed"};

std::size_t countAt(const RecoveryStatusCounts& counts, int index) {
    const std::size_t values[] = {counts.matched,      counts.pending,     counts.ambiguous,
                                  counts.launchFailed, counts.frameFailed, counts.visibilityFailed};
    return values[index];
}

QLabel* symbolLabel(const QString& symbolName, QWidget* parent) {
    return makeInspectorLabel(settingsSymbolGlyph(symbolName), InspectorTextStyle::callout,
                              InspectorTone::primary, parent);
}

// A label in a text style, at a heavier weight where the card asks for one.
QLabel* label(const QString& text, InspectorTextStyle style, InspectorTone tone, QWidget* parent,
              std::optional<double> size = std::nullopt, QFont::Weight weight = QFont::Normal) {
    QLabel* made = makeInspectorLabel(text, style, tone, parent);
    if (size || weight != QFont::Normal) {
        QFont font = made->font();
        if (size) font.setPixelSize(qRound(*size));
        font.setWeight(weight);
        made->setFont(font);
    }
    return made;
}

}  // namespace

RecoveryStatusView::RecoveryStatusView(Models models, bool runtimeIsReady, QWidget* parent,
                                       RecoveryDateFormatter formatDate)
    : InspectorCard(parent),
      models_(models),
      formatDate_(formatDate ? formatDate : userDateText),
      runtimeIsReady_(runtimeIsReady),
      actions_(RecoveryStatusActions::make(
          {models.recovery.mutationController(), models.applications, models.workspace, models.main})) {
    setObjectName(QStringLiteral("recoveryStatusView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    // One line: a wrapping title would be squeezed to its narrowest by the stretch beside it.
    QLabel* title = label(QStringLiteral("Workspace recovery"), InspectorTextStyle::headline,
                          InspectorTone::primary, this);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch();
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(16, 16);
    header->addWidget(progress_);
    stateLabel_ = label({}, InspectorTextStyle::callout, InspectorTone::primary, this);
    stateLabel_->setWordWrap(false);
    header->addWidget(stateLabel_);
    column->addLayout(header);

    loadMessage_ = label({}, InspectorTextStyle::callout, InspectorTone::secondary, this);
    column->addWidget(loadMessage_);

    auto* saveRow = new QHBoxLayout();
    saveSymbol_ = symbolLabel({}, this);
    saveRow->addWidget(saveSymbol_);
    saveState_ = label({}, InspectorTextStyle::callout, InspectorTone::primary, this);
    saveState_->setWordWrap(false);
    saveRow->addWidget(saveState_);
    lastSave_ = label({}, InspectorTextStyle::callout, InspectorTone::secondary, this);
    lastSave_->setWordWrap(false);
    saveRow->addWidget(lastSave_);
    saveRow->addStretch();
    retrySave_ = SettingsButton::action(QStringLiteral("Retry save"), false, this);
    QObject::connect(retrySave_, &QAbstractButton::clicked, this, [this] { actions_->retrySave(); });
    saveRow->addWidget(retrySave_);
    column->addLayout(saveRow);

    saveFailure_ = label({}, InspectorTextStyle::caption, InspectorTone::red, this);
    column->addWidget(saveFailure_);
    stateText_ = label({}, InspectorTextStyle::callout, InspectorTone::secondary, this);
    column->addWidget(stateText_);

    auto* counts = new QHBoxLayout();
    counts->setSpacing(18);
    for (const char* title : countTitles) {
        auto* cell = new QWidget(this);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(3);
        auto* value =
            label({}, InspectorTextStyle::callout, InspectorTone::primary, cell, 15, QFont::DemiBold);
        cellColumn->addWidget(value);
        cellColumn->addWidget(
            label(QString::fromUtf8(title), InspectorTextStyle::caption, InspectorTone::secondary, cell));
        countValues_.push_back(value);
        counts->addWidget(cell);
    }
    counts->addStretch();
    retryActiveProject_ = SettingsButton::action(QStringLiteral("Retry active project"), false, this);
    QObject::connect(retryActiveProject_, &QAbstractButton::clicked, this,
                     [this] { actions_->retryActiveProject(); });
    counts->addWidget(retryActiveProject_);
    column->addLayout(counts);
    retryReport_ = label({}, InspectorTextStyle::callout, InspectorTone::secondary, this);
    retryReport_->setObjectName(QStringLiteral("recoveryRetryReport"));
    column->addWidget(retryReport_);

    column->addWidget(label(
        QStringLiteral("Matched counts connected records, including any with operation failures. Pending "
                       "includes ambiguous and launch-failed records. Retry never guesses an assignment or "
                       "opens document URLs."),
        InspectorTextStyle::caption, InspectorTone::secondary, this));

    sectionsColumn_ = new QVBoxLayout();
    sectionsColumn_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(sectionsColumn_);
    actionError_ = label({}, InspectorTextStyle::callout, InspectorTone::red, this);
    column->addWidget(actionError_);

    const auto redraw = [this] { refresh(); };
    const WorkspaceMutationController& mutations = models.recovery.mutationController();
    observation_.watch(models.recovery.state(), redraw);
    observation_.watch(models.recovery.loadIssue(), redraw);
    observation_.watch(models.recovery.didFinishLoading(), redraw);
    observation_.watch(models.recovery.loadedRecordCount(), redraw);
    observation_.watch(mutations.saveState(), redraw);
    observation_.watch(mutations.lastSaveErrorMessage(), redraw);
    observation_.watch(mutations.lastSuccessfulSaveDate(), redraw);
    observation_.watch(mutations.recoveryDiagnostics().matchingReasons(), redraw);
    observation_.watch(mutations.recoveryDiagnostics().failures(), redraw);
    observation_.watch(models.applications.statuses(), redraw);
    observation_.watch(models.applications.retryReport(), redraw);
    observation_.watch(models.store.projects(), redraw);
    observation_.watch(models.store.recordsByID(), redraw);
    observation_.watch(models.store.recordIDByWindowID(), redraw);
    observation_.watch(models.workspace.state().isSwitching, redraw);
    observation_.watch(models.workspace.state().isUpdatingAssignment, redraw);
    observation_.watch(actions_->state(), redraw);
    refresh();
}

RecoveryStatusView::~RecoveryStatusView() = default;

void RecoveryStatusView::setRuntimeIsReady(bool ready) {
    if (ready == runtimeIsReady_) return;
    runtimeIsReady_ = ready;
    refresh();
}

void RecoveryStatusView::refresh() {
    RecoveryStatusCardContent next =
        recoveryStatusCardContent({models_.store, models_.recovery, models_.applications, models_.workspace},
                                  runtimeIsReady_, actions_->state().get(), formatDate_);
    if (hasContent_ && next == content_) return;
    const bool sectionsChanged = !hasContent_ || next.sections != content_.sections;
    content_ = std::move(next);
    hasContent_ = true;
    const RecoveryStatusCardContent& c = content_;

    progress_->setVisible(c.showsProgress);
    progress_->setAccessibleName(qt(c.stateLabel));
    stateLabel_->setText(qt(c.stateLabel));
    loadMessage_->setText(qt(c.loadMessage));
    setInspectorTone(*loadMessage_, c.loadMessageWarns ? InspectorTone::orange : InspectorTone::secondary);
    saveSymbol_->setText(settingsSymbolGlyph(qt(c.saveSymbol)));
    saveSymbol_->setAccessibleName(qt(c.saveSymbol));
    saveState_->setText(qt(c.saveStateText));
    lastSave_->setText(qt(c.lastSaveText));
    retrySave_->setVisible(c.saveFailureCaption.has_value());
    retrySave_->setEnabled(!c.actionsDisabled);
    saveFailure_->setVisible(c.saveFailureCaption.has_value());
    saveFailure_->setText(qt(c.saveFailureCaption.value_or(std::string())));
    stateText_->setVisible(c.stateText.has_value());
    stateText_->setText(qt(c.stateText.value_or(std::string())));
    setInspectorTone(*stateText_, c.stateTextWarns ? InspectorTone::orange : InspectorTone::secondary);
    const QLocale locale;
    for (int i = 0; i < countValues_.size(); ++i)
        countValues_[i]->setText(locale.toString(static_cast<qulonglong>(countAt(c.counts, i))));
    retryActiveProject_->setEnabled(!c.actionsDisabled);
    retryReport_->setVisible(c.retryReport.has_value());
    retryReport_->setText(qt(c.retryReport.value_or(std::string())));
    actionError_->setVisible(c.actionError.has_value());
    actionError_->setText(qt(c.actionError.value_or(std::string())));
    if (sectionsChanged) rebuildSections();
}

void RecoveryStatusView::rebuildSections() {
    // The old rows go later: a row's own button may be what changed the model.
    if (sections_) {
        sections_->hide();
        sections_->deleteLater();
    }
    sections_ = new QWidget(this);
    sections_->setObjectName(QStringLiteral("recoverySections"));
    auto* column = new QVBoxLayout(sections_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const RecoveryStatusSectionContent& section : content_.sections) {
        auto* divider = new QFrame(sections_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        column->addWidget(divider);
        auto* heading =
            label(inspectorSymbolText(qt(section.symbolName), qt(section.name)), InspectorTextStyle::callout,
                  InspectorTone::primary, sections_, 11, QFont::DemiBold);
        heading->setObjectName(QStringLiteral("recoverySectionHeading"));
        column->addWidget(heading);
        for (const RecoveryStatusRowContent& row : section.rows) {
            auto* rowWidget = new QWidget(sections_);
            auto* line = new QHBoxLayout(rowWidget);
            line->setContentsMargins(0, 6, 0, 6);
            line->setSpacing(16);
            auto* details = new QVBoxLayout();
            details->setSpacing(4);
            details->addWidget(label(qt(row.title), InspectorTextStyle::callout, InspectorTone::primary,
                                     rowWidget, std::nullopt, QFont::Medium));
            details->addWidget(label(qt(row.bundleIdentifier), InspectorTextStyle::caption,
                                     InspectorTone::secondary, rowWidget));
            details->addWidget(
                label(qt(row.lastSeen), InspectorTextStyle::caption, InspectorTone::secondary, rowWidget));
            details->addWidget(
                label(qt(row.reason), InspectorTextStyle::callout, InspectorTone::primary, rowWidget));
            line->addLayout(details, 1);
            line->setAlignment(details, Qt::AlignTop);
            auto* retry = SettingsButton::action(QStringLiteral("Retry"), false, rowWidget);
            retry->setObjectName(QStringLiteral("recoveryRetry"));
            retry->setEnabled(row.retryEnabled);
            QObject::connect(retry, &QAbstractButton::clicked, this,
                             [this, id = row.recordID] { actions_->retryRecord(id); });
            line->addWidget(retry, 0, Qt::AlignTop);
            auto* clear = SettingsButton::action(qt(row.clearTitle), false, rowWidget);
            clear->setObjectName(QStringLiteral("recoveryClear"));
            clear->setToolTip(literalToolTip(qt(row.clearHelp)));
            clear->setEnabled(row.clearEnabled);
            QObject::connect(clear, &QAbstractButton::clicked, this,
                             [this, id = row.recordID] { actions_->clearAssignment(id); });
            line->addWidget(clear, 0, Qt::AlignTop);
            column->addWidget(rowWidget);
        }
    }
    sectionsColumn_->addWidget(sections_);
}

QList<SettingsButton*> RecoveryStatusView::retryButtons() const {
    return sections_ ? sections_->findChildren<SettingsButton*>(QStringLiteral("recoveryRetry"))
                     : QList<SettingsButton*>{};
}

QList<SettingsButton*> RecoveryStatusView::clearButtons() const {
    return sections_ ? sections_->findChildren<SettingsButton*>(QStringLiteral("recoveryClear"))
                     : QList<SettingsButton*>{};
}

}  // namespace quorvane
