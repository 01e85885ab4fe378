#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/AccessibilityPermissionController.h"
#include "model/VirtualProject.h"
#include "recovery/ApplicationRecoveryFixture.h"
#include "ui/QtTestApplication.h"
#include "ui/inspector/InspectorLogView.h"
#include "ui/inspector/InspectorStyle.h"
#include "ui/inspector/ProjectAssignmentMenuCell.h"
#include "ui/inspector/RecoveryStatusView.h"
#include "ui/inspector/WindowProofCellView.h"
#include "ui/models/InspectorWindowCommands.h"
#include "ui/models/WindowTableRow.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"
#include "windows/WindowControlController.h"

namespace quorvane::testing {
namespace {

std::string dayText(double date) {
    return "day " + std::to_string(static_cast<long long>(date));
}

QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget)) texts.push_back(label->text());
    return texts;
}

class RecoveryStatusViewTest : public ApplicationRecoverySim {
protected:
    RecoveryStatusViewTest() { qtTestApplication(); }
    std::unique_ptr<RecoveryStatusView> makeView(bool runtimeIsReady = true) {
        auto view = std::make_unique<RecoveryStatusView>(
            RecoveryStatusView::Models{store(), rig.recovery, *recovery, controller(), main}, runtimeIsReady,
            nullptr, dayText);
        view->resize(900, 600);
        return view;
    }
};

TEST_F(RecoveryStatusViewTest, ShowsCountsSectionsAndRowActionsAndFollowsTheModels) {
    openSavedWorkspace();
    auto view = makeView();
    const QStringList texts = labelTexts(*view);
    for (const char* expected : {"Workspace recovery", "Workspace ready", "5", "Pending", "Visibility failed",
                                 "a two", "org.example.B"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(view->findChild<QProgressBar*>()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->retrySaveButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->retryActiveProjectButton()->isEnabled());
    ASSERT_EQ(view->retryButtons().size(), 5);
    ASSERT_EQ(view->clearButtons().size(), 5);
    EXPECT_EQ(view->findChildren<QLabel*>(QStringLiteral("recoverySectionHeading")).size(), 2);
    int retryDisabled = 0;
    for (SettingsButton* retry : view->retryButtons()) retryDisabled += retry->isEnabled() ? 0 : 1;
    EXPECT_EQ(retryDisabled, 1);
    EXPECT_EQ(view->clearButtons().front()->text(), QStringLiteral("Forget Pending Assignment"));
    // The title keeps to one line beside the state on the right.
    view->show();
    QCoreApplication::processEvents();
    for (const QLabel* title : view->findChildren<QLabel*>()) {
        if (title->text() == QStringLiteral("Workspace recovery")) {
            EXPECT_LT(title->height(), 2 * title->fontMetrics().lineSpacing());
        }
    }

    becomeReady();
    // Forgetting a pending record through its row: every button is disabled while it runs, then the row goes.
    view->clearButtons().back()->click();
    EXPECT_FALSE(view->retryActiveProjectButton()->isEnabled());
    drive([&] { return !view->content().actionsDisabled; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->content().counts.pending, 4u);
    EXPECT_EQ(view->clearButtons().size(), 4);
    EXPECT_TRUE(view->retryActiveProjectButton()->isEnabled());

    // Runtime not ready: the summary says so and every button is disabled, rows stay.
    view->setRuntimeIsReady(false);
    EXPECT_TRUE(labelTexts(*view).contains(
        QStringLiteral("Workspace actions are paused until a window manager is running.")));
    EXPECT_FALSE(view->retryActiveProjectButton()->isEnabled());
    for (SettingsButton* clear : view->clearButtons()) EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(view->clearButtons().size(), 4);
}

// A row's Retry says in the card what it started and, once the application's pass ran, what came of it.
TEST_F(RecoveryStatusViewTest, ARowsRetrySaysWhatItDid) {
    openSavedWorkspace();
    becomeReady();
    auto view = makeView();
    EXPECT_FALSE(view->retryReportLabel()->isVisibleTo(view.get()));
    std::vector<std::string> rowBundles;
    for (const auto& section : view->content().sections)
        for (const auto& row : section.rows) rowBundles.push_back(row.bundleIdentifier);
    const auto rowOfB = std::ranges::find(rowBundles, appB) - rowBundles.begin();
    ASSERT_LT(rowOfB, view->retryButtons().size());
    view->retryButtons()[rowOfB]->click();
    EXPECT_TRUE(view->retryReportLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(view->retryReportLabel()->text(), QStringLiteral("Retrying org.example.B\u2026"));
    drive([&] { return !recovery->isDraining() && recovery->launchTaskCount() == 0; });
    // How the application's start stands when the pass ends (starting or failed) depends on the threads.
    EXPECT_TRUE(view->retryReportLabel()->text().startsWith(
        QStringLiteral("Retried org.example.B: 1 saved window still not matched; the application ")))
        << view->retryReportLabel()->text().toStdString();
}

TEST_F(RecoveryStatusViewTest, AFailedSaveShowsRetrySaveAndTheActionErrorInRed) {
    openSavedWorkspace();
    becomeReady();
    auto view = makeView();
    rig.replacer.failingWrites = 1;
    view->clearButtons().front()->click();
    drive([&] { return !view->content().actionsDisabled; });
    EXPECT_TRUE(view->retrySaveButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->content().actionError.has_value());
    EXPECT_FALSE(
        labelTexts(*view).filter(QStringLiteral("Could not finish or save this change. ")).isEmpty());
    view->retrySaveButton()->click();
    drive([&] { return !view->content().actionsDisabled; });
    EXPECT_FALSE(view->retrySaveButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->content().actionError.has_value());
    EXPECT_TRUE(labelTexts(*view).contains(QStringLiteral("Workspace saved locally.")));
}

// A window's row controls over the workspace rig, with the window control controller that runs proofs.
class InspectorRowWidgets : public WorkspaceSim {
protected:
    InspectorRowWidgets() {
        qtTestApplication();
        control->setCommandLease([this] { return controller().state().windowCommandLease.get(); });
        permission.update(AccessibilityPermissionController::Status::trusted, "test");
    }
    void TearDown() override {
        bool done = false;
        spawn(main, waitForProofs(control, done));
        drive([&] { return done; });
        WorkspaceSim::TearDown();
    }
    static Task<void> waitForProofs(std::shared_ptr<WindowControlController> control, bool& done) {
        co_await control->waitForTasks();
        done = true;
    }

    std::shared_ptr<WindowControlController> control = makeControlController(screens);
    AccessibilityPermissionController permission{desktop.trust()};
    Observable<std::vector<DisplayDescriptor>> displays;
    std::vector<std::string> reports;
    InspectorWindowCommands commands{controller(), main, [this](std::optional<std::string> message) {
                                         reports.push_back(message.value_or("<cleared>"));
                                     }};
};

TEST_F(InspectorRowWidgets, ProofButtonsRunTheRoundTripIntoTheControlLog) {
    open();
    const WindowDescriptor window = managed(addAssigned("Notes", ProjectID{"school"}, {.title = "Plan"}));
    WindowProofCellView cell({permission, *control, controller(), store(), displays}, commands);
    cell.show({}, window);
    std::unique_ptr<InspectorLogView> log(InspectorLogView::controlOperations(*control));
    EXPECT_TRUE(cell.roundTripButton()->isEnabled());
    EXPECT_FALSE(cell.displayMenuButton()->isEnabled());  // the page knows no displays
    EXPECT_FALSE(cell.busyIndicator()->isVisibleTo(&cell));

    cell.roundTripButton()->click();
    EXPECT_TRUE(cell.busyIndicator()->isVisibleTo(&cell));
    EXPECT_FALSE(cell.roundTripButton()->isEnabled());
    EXPECT_FALSE(cell.focusButton()->isEnabled());
    drive([&] { return control->busyWindowIDs().get().empty(); });
    EXPECT_TRUE(cell.roundTripButton()->isEnabled());
    ASSERT_FALSE(log->lines().empty());
    EXPECT_EQ(log->lines().front().text.rfind("Passed · Notes · Plan · Frame round-trip · ", 0), 0u)
        << log->lines().front().text;
    EXPECT_EQ(log->list()->model()->rowCount(), static_cast<int>(log->lines().size()));

    // The lines can be selected and copied; "Clear" empties the log.
    log->list()->selectAll();
    EXPECT_TRUE(log->selectedText().startsWith(QStringLiteral("Passed · Notes")));
    log->clearButton()->click();
    EXPECT_TRUE(log->lines().empty());
    EXPECT_TRUE(control->results().get().empty());

    permission.update(AccessibilityPermissionController::Status::notTrusted, "test");
    EXPECT_FALSE(cell.roundTripButton()->isEnabled());
    EXPECT_FALSE(cell.focusButton()->isEnabled());
}

// While either proof is pending (admitted, not yet run) the cell shows busy and refuses a second press; a
// "Clear" of the control log meanwhile empties it, and the proof's result then arrives as its only line.
TEST_F(InspectorRowWidgets, APendingProofShowsBusyAndDisablesTheCellUntilItEnds) {
    open();
    const WindowDescriptor window = managed(addAssigned("Notes", ProjectID{"school"}, {.title = "Plan"}));
    WindowProofCellView cell({permission, *control, controller(), store(), displays}, commands);
    cell.show({}, window);
    std::unique_ptr<InspectorLogView> log(InspectorLogView::controlOperations(*control));
    struct Case {
        const char* name;
        QToolButton* (WindowProofCellView::*button)() const;
        const char* operation;
    };
    for (const Case& c : {Case{"round trip", &WindowProofCellView::roundTripButton, "Frame round-trip"},
                          Case{"focus", &WindowProofCellView::focusButton, "Focus"}}) {
        SCOPED_TRACE(c.name);
        // An earlier entry, so that the clear below has something to empty.
        control->frameRoundTrip(window);
        drive([&] { return control->busyWindowIDs().get().empty(); });
        ASSERT_FALSE(log->lines().empty());

        QToolButton* button = (cell.*c.button)();
        button->click();
        EXPECT_TRUE(control->busyWindowIDs().get().contains(window.id));
        EXPECT_TRUE(cell.busyIndicator()->isVisibleTo(&cell));
        EXPECT_FALSE(cell.roundTripButton()->isEnabled());
        EXPECT_FALSE(cell.focusButton()->isEnabled());
        EXPECT_FALSE(cell.displayMenuButton()->isEnabled());
        // A second proof of the busy window is refused even when asked for directly.
        control->frameRoundTrip(window);
        log->clearButton()->click();
        EXPECT_TRUE(log->lines().empty());

        drive([&] { return control->busyWindowIDs().get().empty(); });
        EXPECT_FALSE(cell.busyIndicator()->isVisibleTo(&cell));
        EXPECT_TRUE(cell.roundTripButton()->isEnabled());
        EXPECT_TRUE(cell.focusButton()->isEnabled());
        ASSERT_EQ(control->results().get().size(), 1u);
        const std::string expected = std::string(" · ") + c.operation + " · ";
        ASSERT_FALSE(log->lines().empty());
        EXPECT_EQ(log->lines().front().startsEntry, true);
        EXPECT_NE(log->lines().front().text.find(expected), std::string::npos) << log->lines().front().text;
        for (std::size_t i = 1; i < log->lines().size(); ++i) EXPECT_FALSE(log->lines()[i].startsEntry);
        log->clearButton()->click();
    }
}

TEST_F(InspectorRowWidgets, ProjectMenuFollowsTheBindingAndAssigns) {
    open();
    const WindowDescriptor window = managed(addAssigned("Notes", std::nullopt, {.title = "Plan"}));
    ProjectAssignmentMenuCell cell(store(), commands);
    cell.show({}, window);
    QToolButton& button = *cell.button();
    EXPECT_EQ(button.text(), QStringLiteral("Unassigned"));
    const auto actions = button.menu()->actions();
    QAction* assignDevelopment = nullptr;
    for (QAction* action : actions)
        if (action->text() == QStringLiteral("Assign to Development")) assignDevelopment = action;
    ASSERT_NE(assignDevelopment, nullptr);
    assignDevelopment->trigger();
    drive([&] { return !reports.empty(); });
    EXPECT_EQ(store().projectID(window.id), ProjectID{"development"});
    EXPECT_EQ(button.text(), QStringLiteral("Development"));
    EXPECT_EQ(reports, std::vector<std::string>{"<cleared>"});
}

// The symbols the inspector shows as text beside its status lines all have a glyph, so no status line
// loses its symbol or begins with blanks.
TEST(InspectorSymbols, EveryStatusSymbolShownAsTextHasAGlyph) {
    using Status = AccessibilityPermissionController::Status;
    std::vector<std::string> names{inspector_text::scanButtonSymbol, inspector_text::observationSymbol,
                                   inspector_text::emptyWindowsSymbol};
    for (const Status status : {Status::unknown, Status::notTrusted, Status::requested, Status::trusted})
        names.push_back(accessibilityCardContent(status).symbolName);
    const std::vector<VirtualProject>& projects = VirtualProject::defaultProjects();
    for (const auto& [trusted, registered, diagnostics] :
         std::vector<std::tuple<bool, std::size_t, std::size_t>>{{false, 0, 0}, {true, 3, 0}, {true, 2, 1}})
        names.push_back(shortcutStatus(trusted, projects, registered, diagnostics).symbolName);
    for (const std::string& name : names)
        EXPECT_FALSE(settingsSymbolGlyph(QString::fromStdString(name)).isEmpty()) << name;
    EXPECT_EQ(inspectorSymbolText(QStringLiteral("no.such.symbol"), QStringLiteral("Text")), "Text");
}

}  // namespace
}  // namespace quorvane::testing
