#include "ui/settings/DiagnosticsSettingsPage.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppRuntimeController.h"
#include "persistence/WorkspaceMutationController.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/LiteralText.h"
#include "ui/models/DiagnosticsSettingsContent.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsCanvas.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsMessageColour.h"
#include "ui/settings/SettingsPainting.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

// Keeps an inspector that scrolls itself as high as its whole content, without scroll bars, so the page
// around it is the one scroll area and the inspector takes the page's width.
class FullHeight final : public QObject {
public:
    explicit FullHeight(QScrollArea& area) : QObject(&area), area_(area) {
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        area.installEventFilter(this);
        if (QWidget* content = area.widget()) {
            content->setMinimumWidth(0);
            content->installEventFilter(this);
        }
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    void fit() {
        QWidget* content = area_.widget();
        if (content == nullptr) return;
        const int width = area_.width();
        int height = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
        if (height < 0) height = content->sizeHint().height();
        height = std::max(height, content->minimumSizeHint().height());
        if (area_.height() != height || area_.minimumHeight() != height) area_.setFixedHeight(height);
    }

    QScrollArea& area_;
};

// The workspace inspector's place, as wide as the page; an empty view without an inspector.
QWidget* makeInspectorSlot(const std::function<QWidget*()>& makeInspector) {
    QWidget* inspector = makeInspector ? makeInspector() : new QWidget();
    inspector->setObjectName(QStringLiteral("workspaceInspector"));
    if (auto* area = qobject_cast<QScrollArea*>(inspector)) new FullHeight(*area);
    return inspector;
}

}  // namespace

DiagnosticsSettingsPage::DiagnosticsSettingsPage(AppRuntimeController& runtime,
                                                 std::function<void()> retryAll,
                                                 std::function<QWidget*()> makeInspector, QWidget* parent)
    : QWidget(parent), runtime_(runtime) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto* top = new QWidget(this);
    topRow_ = new SettingsCanvasColumnsLayout(diagnosticsColumnSpacing, diagnosticsMinimumColumnWidth, top);

    auto* summary = new SettingsCanvasSurface(top);
    auto* symbol = new QLabel(settingsSymbolGlyph(QStringLiteral("stethoscope")), summary);
    symbol->setFont(settingsFont(42));
    symbol->setForegroundRole(QPalette::PlaceholderText);
    summary->content()->addWidget(symbol);
    auto* caption =
        makeSettingsCanvasCaption(QStringLiteral("Your workspace at a glance"), QString(), summary);
    readiness_ = caption->findChild<QLabel*>(QStringLiteral("captionDetail"));
    summary->content()->addWidget(caption);
    auto* values = new QFormLayout();
    managedWindows_ = makeLiteralLabel(QString(), summary);
    projects_ = makeLiteralLabel(QString(), summary);
    recoveryState_ = makeLiteralLabel(QString(), summary);
    values->addRow(QStringLiteral("Managed windows"), managedWindows_);
    values->addRow(QStringLiteral("Projects"), projects_);
    values->addRow(QStringLiteral("Recovery"), recoveryState_);
    summary->content()->addLayout(values);
    topRow_->addWidget(summary);

    auto* recovery =
        new SettingsControlGroup(QStringLiteral("Recovery"), QStringLiteral("Current workspace status"), top);
    loadMessage_ = makeLiteralLabel(QString(), recovery);
    loadMessage_->setWordWrap(true);
    loadMessage_->setForegroundRole(QPalette::PlaceholderText);
    recovery->content()->addWidget(loadMessage_);
    unmatched_ = makeLiteralLabel(QString(), recovery);
    unmatched_->setObjectName(QStringLiteral("diagnosticsUnmatched"));
    unmatched_->setWordWrap(true);
    setSettingsMessageColour(*unmatched_, settingsWarningColour);
    recovery->content()->addWidget(unmatched_);
    retry_ = SettingsButton::action(QStringLiteral("Retry active project"), false, recovery);
    QObject::connect(retry_, &QAbstractButton::clicked, this, [retryAll = std::move(retryAll)] {
        if (retryAll) retryAll();
    });
    recovery->content()->addWidget(retry_);
    retryReport_ = makeLiteralLabel(QString(), recovery);
    retryReport_->setObjectName(QStringLiteral("diagnosticsRetryReport"));
    retryReport_->setWordWrap(true);
    retryReport_->setForegroundRole(QPalette::PlaceholderText);
    recovery->content()->addWidget(retryReport_);
    recovery->content()->addWidget(makeSettingsCaption(
        QStringLiteral("Detailed save status and unresolved assignments are available below."), recovery));
    topRow_->addWidget(recovery);
    column->addWidget(top);

    inspector_ = new SettingsDisclosureGroup(
        new QLabel(QStringLiteral("Window inspection & recovery details")),
        [makeInspector = std::move(makeInspector)] { return makeInspectorSlot(makeInspector); }, this);
    column->addWidget(inspector_);
    column->addStretch();

    const auto refreshPage = [this] { refresh(); };
    observation_.watch(runtime.readiness(), refreshPage);
    observation_.watch(runtime.capabilityPolicy(), refreshPage);
    observation_.watch(runtime.discovery().managedWindows(), refreshPage);
    observation_.watch(runtime.projectStore().projects(), refreshPage);
    observation_.watch(runtime.recovery().state(), refreshPage);
    observation_.watch(runtime.recovery().loadIssue(), refreshPage);
    observation_.watch(runtime.recovery().didFinishLoading(), refreshPage);
    observation_.watch(runtime.recovery().loadedRecordCount(), refreshPage);
    observation_.watch(runtime.recovery().mutationController().lastSuccessfulSaveDate(), refreshPage);
    observation_.watch(runtime.workspace().state().isSwitching, refreshPage);
    observation_.watch(runtime.workspace().state().isUpdatingAssignment, refreshPage);
    observation_.watch(runtime.recovery().mutationController().recoveryDiagnostics().matchingReasons(),
                       refreshPage);
    observation_.watch(runtime.projectStore().recordsByID(), refreshPage);
    observation_.watch(runtime.projectStore().windowIDByRecordID(), refreshPage);
    if (const ApplicationRecoveryController* applications = runtime.applicationRecoveryController())
        observation_.watch(applications->retryReport(), refreshPage);
    refresh();
}

void DiagnosticsSettingsPage::refresh() {
    readiness_->setText(QString::fromStdString(diagnosticsReadinessText(runtime_.readiness().get())));
    managedWindows_->setText(QString::number(runtime_.discovery().managedWindows().get().size()));
    projects_->setText(QString::number(runtime_.projectStore().projects().get().size()));
    recoveryState_->setText(QString::fromStdString(runtime_.recovery().state().get().label()));
    loadMessage_->setText(QString::fromStdString(runtime_.recovery().loadMessage()));
    const auto unmatched = diagnosticsUnmatchedText(
        runtime_.recovery().mutationController().recoveryDiagnostics().unmatchedRecordCount(
            runtime_.projectStore()));
    unmatched_->setVisible(unmatched.has_value());
    unmatched_->setText(QString::fromStdString(unmatched.value_or(std::string())));
    const ApplicationRecoveryController* applications = runtime_.applicationRecoveryController();
    const std::optional<std::string> report = applications ? applications->retryReport().get() : std::nullopt;
    retryReport_->setVisible(report.has_value());
    retryReport_->setText(QString::fromStdString(report.value_or(std::string())));
    const auto& workspace = runtime_.workspace().state();
    retry_->setEnabled(diagnosticsRetryEnabled(runtime_.capabilityPolicy().get().admitsExplicitCommands,
                                               workspace.isSwitching.get(),
                                               workspace.isUpdatingAssignment.get()));
}

}  // namespace quorvane
