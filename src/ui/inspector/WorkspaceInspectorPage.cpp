/*
 * Builds the inspector as one scrolling column and keeps it in step with the runtime. The
 * constructor creates the sections in display order, registers `refresh()` for the observable
 * values it watches, starts the model and refreshes once to fill the empty labels and titles.
 * After that a change in a watched value leads to `refresh()`, which reads the current state again
 * and sets texts, visibility and child widgets from it. Log bodies come from functions handed to
 * `addGroup`, which run later than the constructor. The layout diagnostics view is replaced only
 * when the layout controller changes.
 */
#include "ui/inspector/WorkspaceInspectorPage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "layout/ProjectLayoutApplying.h"
#include "observation/WindowObservationController.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "shortcuts/GlobalShortcutController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/inspector/AccessibilityCard.h"
#include "ui/inspector/InspectorStyle.h"
#include "ui/inspector/ProjectSwitchingCard.h"
#include "ui/inspector/WindowScanPanel.h"
#include "ui/inspector/WindowTableView.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

QString pageText(const std::string& value) {
    return QString::fromStdString(value);
}

// Holds the table or its placeholder: at least 240, ideally 300 and at most 360 points high.
class WindowsArea : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    // Only the height is replaced; the width still comes from the stacked pages. The limits of 240
    // and 360 are set by the page's constructor, not here.
    QSize sizeHint() const override { return {QStackedWidget::sizeHint().width(), 300}; }
};

}  // namespace

WorkspaceInspectorPage::WorkspaceInspectorPage(AppRuntimeController& runtime, AppPlatform& platform,
                                               WorkspaceInspectorSlots slots, QWidget* parent)
    : QScrollArea(parent),
      model_(WorkspaceInspectorModel::make(runtime, platform)),
      slots_(std::move(slots)) {
    setObjectName(QStringLiteral("workspaceInspector"));
    // The content follows the viewport's width but not below its own minimum: a viewport of 1300
    // points stretches it to 1300, one of 900 leaves it at 1080 and the page scrolls sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The bar keeps its place even when the page fits, so opening a group does not change the
    // width the table's columns are fitted to.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget();
    content->setMinimumWidth(minimumWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* header = new QVBoxLayout();
    header->setSpacing(6);
    header->addWidget(makeInspectorLabel(QString::fromUtf8(inspector_text::pageTitle),
                                         InspectorTextStyle::title2, InspectorTone::primary, content));
    header->addWidget(makeInspectorLabel(QString::fromUtf8(inspector_text::pageSubtitle),
                                         InspectorTextStyle::body, InspectorTone::secondary, content));
    column->addLayout(header);

    accessibility_ = new AccessibilityCard(runtime.permission(), &runtime.trayHostPresent(), content);
    column->addWidget(accessibility_);
    switching_ = new ProjectSwitchingCard(*model_, content);
    column->addWidget(switching_);

    layoutDiagnostics_ = new QWidget(content);
    layoutDiagnostics_->setObjectName(QStringLiteral("layoutDiagnostics"));
    layoutDiagnosticsColumn_ = new QVBoxLayout(layoutDiagnostics_);
    layoutDiagnosticsColumn_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(layoutDiagnostics_);

    // Without a slot an empty widget stands in, because the next lines name and lay out whatever
    // is here.
    recoveryStatus_ = slots_.recoveryStatus ? slots_.recoveryStatus(*model_, content) : new QWidget(content);
    recoveryStatus_->setObjectName(QStringLiteral("recoveryStatus"));
    column->addWidget(recoveryStatus_);

    auto* windowsBlock = new QVBoxLayout();
    windowsBlock->setSpacing(12);
    scan_ = new WindowScanPanel(*model_, content);
    windowsBlock->addWidget(scan_);
    discoveryError_ = makeInspectorLabel({}, InspectorTextStyle::callout, InspectorTone::red, content);
    observationError_ = makeInspectorLabel({}, InspectorTextStyle::callout, InspectorTone::red, content);
    observationLine_ = makeInspectorLabel({}, InspectorTextStyle::callout, InspectorTone::secondary, content);
    windowsBlock->addWidget(discoveryError_);
    windowsBlock->addWidget(observationError_);
    windowsBlock->addWidget(observationLine_);
    windows_ = new WindowsArea(content);
    windows_->setMinimumHeight(240);
    windows_->setMaximumHeight(360);
    // The table keeps a reference to the slots, so it must get the member `slots_`; the parameter
    // was moved from and ends with the constructor.
    table_ = new WindowTableView(*model_, slots_, windows_);
    empty_ = new EmptyWindowListView(windows_);
    windows_->addWidget(table_);
    windows_->addWidget(empty_);
    windowsBlock->addWidget(windows_);

    // The closures below run after the constructor has returned. Capturing this reference is still
    // valid then, since it is bound to the model object that `model_` holds and not to a local.
    WorkspaceInspectorModel& model = *model_;
    switchLog_ = addGroup(windowsBlock, switchLogTitle_, [this, &model]() -> QWidget* {
        return slots_.switchLog ? slots_.switchLog(model) : new QWidget();
    });
    diagnostics_ = addGroup(windowsBlock, diagnosticsTitle_, [this] { return makeDiscoveryIssues(); });
    controlLog_ = addGroup(windowsBlock, controlLogTitle_, [this, &model]() -> QWidget* {
        return slots_.controlLog ? slots_.controlLog(model) : new QWidget();
    });
    observationLog_ = addGroup(windowsBlock, observationLogTitle_, [this, &model]() -> QWidget* {
        return slots_.observationLog ? slots_.observationLog(model) : new QWidget();
    });
    column->addLayout(windowsBlock);
    column->addStretch();
    setWidget(content);

    // One callback serves every watch. It carries no value, so `refresh()` must read all it shows;
    // a new input to the page needs its own watch here, or the page stays stale until something
    // else changes.
    const auto again = [this] { refresh(); };
    const auto& store = runtime.projectStore();
    const auto& workspace = runtime.workspace().state();
    const auto& discovery = runtime.discovery();
    const auto& observation = runtime.observation();
    observation_.watch(runtime.permission().status(), again);
    observation_.watch(runtime.recovery().state(), again);
    observation_.watch(store.projects(), again);
    observation_.watch(store.activeProjectID(), again);
    observation_.watch(store.projectLayouts(), again);
    observation_.watch(store.recordsByID(), again);
    observation_.watch(store.recordIDByWindowID(), again);
    observation_.watch(workspace.acceptsRecoveryRequests, again);
    observation_.watch(workspace.isSwitching, again);
    observation_.watch(workspace.isUpdatingAssignment, again);
    observation_.watch(workspace.results, again);
    observation_.watch(workspace.layoutController, again);
    observation_.watch(workspace.routingDiagnostics, again);
    observation_.watch(workspace.settledDisplaySnapshot, again);
    observation_.watch(workspace.recoveryHasStopped, again);
    observation_.watch(workspace.accessibilityIsGranted, again);
    observation_.watch(discovery.managedWindows(), again);
    observation_.watch(discovery.windows(), again);
    observation_.watch(discovery.issues(), again);
    observation_.watch(discovery.isScanning(), again);
    observation_.watch(discovery.lastScanDate(), again);
    observation_.watch(discovery.errorMessage(), again);
    observation_.watch(observation.isObserving(), again);
    observation_.watch(observation.applicationsObserved(), again);
    observation_.watch(observation.applicationsUsingActivationFallback(), again);
    observation_.watch(observation.events(), again);
    observation_.watch(observation.issues(), again);
    observation_.watch(observation.errorMessage(), again);
    // Window control is optional; without it there are no results to watch.
    if (const auto& control = runtime.collaborators().control) observation_.watch(control->results(), again);
    observation_.keep(runtime.shortcuts().subscribe(again));
    observation_.watch(runtime.trayHostPresent(), again);
    observation_.watch(model_->displays(), again);
    observation_.watch(model_->projectErrorMessage(), again);
    // Started after the watches are in place, so that changes it makes to watched values are not
    // missed. The explicit refresh then gives the first content even if nothing changes.
    model_->start();
    refresh();
}

WorkspaceInspectorPage::~WorkspaceInspectorPage() = default;

// `title` is a reference to the page's member: the label is created without text and stored there,
// and `refresh()` writes the text later. All four groups must therefore exist before the first
// refresh.
SettingsDisclosureGroup* WorkspaceInspectorPage::addGroup(QVBoxLayout* column, QLabel*& title,
                                                          std::function<QWidget*()> body) {
    title = makeInspectorLabel({}, InspectorTextStyle::callout, InspectorTone::primary);
    // During construction `widget()` is still null, because `setWidget` comes after the groups.
    // They get the content widget as parent when the block's layout is added to the page's column.
    auto* group = new SettingsDisclosureGroup(title, std::move(body), widget());
    column->addWidget(group);
    return group;
}

QWidget* WorkspaceInspectorPage::makeDiscoveryIssues() const {
    auto* list = new QPlainTextEdit();
    // `refresh()` finds the open list by this name; the two must stay equal or the open list stops
    // following new issues.
    list->setObjectName(QStringLiteral("discoveryIssues"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setMaximumHeight(130);
    list->setFont(inspectorFont(InspectorTextStyle::monospacedCaption));
    // Filled before it is returned, so a group that opens between two refreshes shows the current
    // issues at once.
    showDiscoveryIssues(*list);
    return list;
}

void WorkspaceInspectorPage::showDiscoveryIssues(QPlainTextEdit& list) const {
    QStringList lines;
    for (const auto& issue : model_->runtime().discovery().issues().get())
        lines << pageText(issue.description());
    // One line for each issue: descriptions "a" and "b" give "a\nb", the same form in which
    // `toPlainText()` returns them for the comparison below.
    const QString text = lines.join(QLatin1Char('\n'));
    // Unchanged rows keep the reader's place and selection.
    if (list.toPlainText() != text) list.setPlainText(text);
}

// Shows the section only with both a controller and a slot, and rebuilds its view only when the
// controller is a different object. Repeated refreshes thus keep the existing view and its state.
// Two null controllers count as equal, so nothing is built before the first one arrives.
void WorkspaceInspectorPage::refreshLayoutDiagnostics() {
    const auto& controller = model_->runtime().workspace().state().layoutController.get();
    layoutDiagnostics_->setVisible(controller != nullptr && slots_.layoutDiagnostics != nullptr);
    if (controller == shownLayoutController_) return;
    // `takeAt` gives up the layout item but does not delete its widget, so both are deleted here.
    // This happens before `shownLayoutController_` is reassigned, while the old controller is
    // still held for the old view.
    while (QLayoutItem* item = layoutDiagnosticsColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shownLayoutController_ = controller;
    if (controller && slots_.layoutDiagnostics)
        if (QWidget* view = slots_.layoutDiagnostics(*model_, layoutDiagnostics_))
            layoutDiagnosticsColumn_->addWidget(view);
}

// Safe to repeat, as it derives everything from current state. It does not touch the recovery
// section, whose widget has to follow its own inputs, and for three of the logs it sets only title
// and visibility.
void WorkspaceInspectorPage::refresh() {
    AppRuntimeController& runtime = model_->runtime();
    accessibility_->refresh();
    switching_->refresh();
    refreshLayoutDiagnostics();
    scan_->refresh();

    const auto& discovery = runtime.discovery();
    const auto& observation = runtime.observation();
    const auto& discoveryError = discovery.errorMessage().get();
    discoveryError_->setVisible(discoveryError.has_value());
    discoveryError_->setText(pageText(discoveryError.value_or("")));
    const auto& observationError = observation.errorMessage().get();
    observationError_->setVisible(observationError.has_value());
    observationError_->setText(pageText(observationError.value_or("")));
    observationLine_->setVisible(observation.isObserving().get());
    observationLine_->setText(inspectorSymbolText(
        QString::fromUtf8(inspector_text::observationSymbol),
        pageText(observationSummaryText(observation.applicationsObserved().get(),
                                        observation.applicationsUsingActivationFallback().get()))));

    const bool hasWindows = !discovery.managedWindows().get().empty();
    // Refreshed even when no window is managed, so that the hidden table drops its old rows.
    table_->refresh();
    empty_->setDescription(pageText(
        emptyWindowListText(model_->accessibilityTrusted(), discovery.lastScanDate().get().has_value())));
    // The cast gives the conditional a common type; the two widget classes do not convert to each
    // other.
    windows_->setCurrentWidget(hasWindows ? static_cast<QWidget*>(table_) : empty_);

    const auto& switches = runtime.workspace().state().results.get();
    switchLog_->setVisible(!switches.empty());
    switchLogTitle_->setText(pageText(projectSwitchesTitle(switches.size())));
    const auto& issues = discovery.issues().get();
    diagnostics_->setVisible(!issues.empty());
    diagnosticsTitle_->setText(pageText(discoveryDiagnosticsTitle(issues.size())));
    // The open group's rows follow the issues like its title.
    if (QWidget* body = diagnostics_->content())
        if (auto* list = body->findChild<QPlainTextEdit*>(QStringLiteral("discoveryIssues")))
            showDiscoveryIssues(*list);
    const auto& control = runtime.collaborators().control;
    // Absent window control counts as zero operations, which hides the group just as an empty log
    // does.
    const std::size_t controlCount = control ? control->results().get().size() : 0;
    controlLog_->setVisible(controlCount != 0);
    controlLogTitle_->setText(pageText(controlOperationsTitle(controlCount)));
    const std::size_t events = observation.events().get().size();
    const std::size_t observationIssues = observation.issues().get().size();
    // Either kind of entry is enough: no events and two issues still show the group.
    observationLog_->setVisible(events != 0 || observationIssues != 0);
    observationLogTitle_->setText(pageText(observationLogTitle(events, observationIssues)));
}

}  // namespace quorvane
