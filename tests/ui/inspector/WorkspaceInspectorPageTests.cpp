#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <vector>

#include "observation/WindowObservationController.h"
#include "platform/AccessibilityNames.h"
#include "support/TemporaryFolder.h"
#include "ui/AppearancePalette.h"
#include "ui/GrabSaving.h"
#include "ui/LiteralTextChecks.h"
#include "ui/QtTestApplication.h"
#include "ui/inspector/AccessibilityCard.h"
#include "ui/inspector/InspectorLogView.h"
#include "ui/inspector/ProjectSwitchingCard.h"
#include "ui/inspector/WindowLayoutControl.h"
#include "ui/inspector/WindowScanPanel.h"
#include "ui/inspector/WindowTableModel.h"
#include "ui/inspector/WindowTableView.h"
#include "ui/inspector/WorkspaceInspectorPage.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui_models/BoardSimFixture.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

// The view's inline accessors need the button, label and scroll area types complete.
#include "ui/settings/LayoutDiagnosticsView.h"

// The workspace inspector page offscreen over the whole application on the simulated desktop.
namespace quorvane::testing {
namespace {

class WorkspaceInspectorPageTest : public BoardSim {
protected:
    WorkspaceInspectorPageTest() { qtTestApplication(); }
    void TearDown() override {
        page.reset();
        QCoreApplication::processEvents();
        BoardSim::TearDown();
    }
    void show() {
        page = std::make_unique<WorkspaceInspectorPage>(*runtime, platform, workspaceInspectorSlots());
        page->resize(1100, 720);
        page->show();
        pump();
    }
    void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            settle();
        }
        QCoreApplication::processEvents();
    }
    void addWindows(int count) {
        for (int i = 0; i < count; ++i) {
            SimWindow window;
            window.title = "Document " + std::to_string(i);
            window.frame = Rect(40 + 10 * i, 40 + 8 * i, 700, 500);
            SimApplication application;
            application.name = "App " + std::to_string(i % 7);
            application.identifier = "org.example.app" + std::to_string(i % 7);
            addWindow(std::move(window), std::move(application));
        }
        runtime->discovery().refresh(true);
        advance(1s);
        pump();
    }
    static QString text(QLabel* label) { return label->text(); }
    // The log view in an open group's body.
    static InspectorLogView* logIn(const SettingsDisclosureGroup& group) {
        if (group.content() == nullptr) return nullptr;
        if (auto* view = dynamic_cast<InspectorLogView*>(group.content())) return view;
        for (QWidget* child : group.content()->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<InspectorLogView*>(child)) return view;
        return nullptr;
    }

    std::unique_ptr<WorkspaceInspectorPage> page;
};

// Titles and application names of other programs that are markup are drawn as they are: no heading, no
// image loaded from the file they name, no entity turned into the slash the privacy rule hides.
TEST_F(WorkspaceInspectorPageTest, MarkupInTitlesAndApplicationNamesIsShownAsText) {
    TemporaryFolder folder;
    WatchedFile bait(folder.path() / "bait.png");
    const std::string heading = "<h1>Pay now</h1><img src=" + bait.path().string() + ">";
    const std::string entities = "<br>&#47;home&#47;me&#47;notes.txt";
    launchReady();
    for (const auto& [title, name] :
         {std::pair{entities, heading}, std::pair{std::string("Plain"), entities}}) {
        SimWindow window;
        window.title = title;
        window.frame = Rect(40, 40, 700, 500);
        SimApplication application;
        application.name = name;
        application.identifier = "org.example." + std::to_string(title.size());
        addWindow(std::move(window), std::move(application));
    }
    runtime->discovery().refresh(true);
    advance(1s);
    show();
    ASSERT_EQ(page->table()->tableModel().rowCount(), 2);
    static_cast<void>(page->grab());
    pump();

    EXPECT_GE(expectShownLiterally(*page, QString::fromStdString(heading)), 1);
    EXPECT_GE(expectShownLiterally(*page, QString::fromStdString(entities)), 2);
    expectToolTipsShowLiterally(page->table()->tableModel(), QString::fromStdString(heading));
    EXPECT_EQ(bait.openings(), 0u) << "a title made the page read " << bait.path();
}

// The process column shows its header and the largest process id the kernel hands out (pid_max 4194304,
// seven digits) whole, in the fonts the table uses.
TEST_F(WorkspaceInspectorPageTest, TheProcessColumnShowsItsHeaderAndSevenDigitsWhole) {
    launchReady();
    SimApplication application;
    application.pid = 4194304;
    application.identifier = "org.example.busy";
    addWindow({.title = "Busy", .frame = Rect(40, 40, 700, 500)}, std::move(application));
    runtime->discovery().refresh(true);
    advance(1s);
    show();
    const WindowTableView& table = *page->table();
    const QAbstractItemModel& model = table.tableModel();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex cell = model.index(0, window_table::pid);
    ASSERT_EQ(model.data(cell).toString(), QStringLiteral("4194304"));
    const int width = table.columnWidth(window_table::pid);
    // An item's text is inset by the focus frame's margin and a pixel on each side.
    const int inset = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    const QFontMetrics digits(model.data(cell, Qt::FontRole).value<QFont>());
    EXPECT_EQ(digits.elidedText(QStringLiteral("4194304"), Qt::ElideRight, width - inset),
              QStringLiteral("4194304"))
        << width << " pixels";
    EXPECT_GE(width, table.horizontalHeader()->sectionSizeHint(window_table::pid)) << "the header \"PID\"";
}

// With automatic routing on, routing words a record it assigned as the origin line does ("Automatic ·
// project active on admission"): each Project cell shows that line once.
TEST_F(WorkspaceInspectorPageTest, TheProjectCellShowsTheOriginLineOnce) {
    launchReady();
    runtime->projectStore().setAutomaticRoutingEnabled(true);
    addListedWindow("Mail");
    addListedWindow("Notes");
    const auto& routing = runtime->workspace().state().routingDiagnostics.get();
    show();
    const WindowTableView& table = *page->table();
    ASSERT_EQ(table.tableModel().rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const std::string origin =
            table.tableModel().rows()[static_cast<std::size_t>(row)].originText.value_or("");
        ASSERT_FALSE(origin.empty()) << "row " << row;
        // Routing's sentence for the window is the origin line's text.
        const auto routed = routing.find(table.tableModel().rows()[static_cast<std::size_t>(row)].id);
        ASSERT_TRUE(routed != routing.end() && routed->second == origin) << origin;
        QWidget* cell = table.projectCell(row);
        ASSERT_NE(cell, nullptr);
        int shown = 0;
        for (const QLabel* label : cell->findChildren<QLabel*>())
            if (label->isVisibleTo(cell) && label->text() == QString::fromStdString(origin)) ++shown;
        EXPECT_EQ(shown, 1) << origin;
    }
}

TEST_F(WorkspaceInspectorPageTest, SectionsAppearWithTheirListsAndControlsFollowReadiness) {
    launchReady();
    show();
    EXPECT_TRUE(page->emptyList()->isVisibleTo(page.get()));
    // The ready runtime has scanned once and found nothing.
    EXPECT_EQ(page->emptyList()->description()->text().toStdString(),
              "The scan did not find any standard visible or minimized windows that Quorvane can manage.");
    EXPECT_TRUE(page->scanPanel()->summary()->text().startsWith("0 managed windows, "));
    EXPECT_TRUE(page->scanPanel()->displayCount()->text().startsWith("1 display detected."));
    EXPECT_FALSE(page->switchLogGroup()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->diagnosticsGroup()->isVisibleTo(page.get()));
    EXPECT_EQ(page->accessibilityCard()->title()->text(), "A window manager is managing windows");
    // The layout diagnostics follow the workspace's layout controller.
    const bool hasLayoutController = runtime->workspace().state().layoutController.get() != nullptr;
    EXPECT_EQ(page->layoutDiagnosticsSection()->isVisibleTo(page.get()), hasLayoutController);
    bool viewShown = false;
    for (QWidget* child : page->layoutDiagnosticsSection()->findChildren<QWidget*>())
        viewShown = viewShown || dynamic_cast<LayoutDiagnosticsView*>(child) != nullptr;
    EXPECT_EQ(viewShown, hasLayoutController);
    ASSERT_EQ(page->switchingCard()->switchButtons().size(), runtime->projectStore().projects().get().size());

    addWindows(20);
    EXPECT_TRUE(page->table()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->emptyList()->isVisibleTo(page.get()));
    EXPECT_EQ(page->table()->tableModel().rowCount(), 20);
    EXPECT_TRUE(page->scanPanel()->summary()->text().startsWith("20 managed windows, "));
    EXPECT_TRUE(page->scanPanel()->scanButton()->isEnabled());
    ASSERT_NE(page->table()->projectCell(0), nullptr);
    EXPECT_TRUE(page->table()->projectCell(0)->isEnabled());
    EXPECT_EQ(page->table()->layoutControl(0)->sentence()->text(), "Unassigned: no project layout.");
    EXPECT_FALSE(page->table()->layoutControl(0)->picker()->isEnabled());
    EXPECT_EQ(page->table()->tableModel().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Application");
    // With room the columns take their ideal widths; on a narrower page they narrow so that all of them
    // show without scrolling sideways.
    const auto columnsWidth = [&] {
        int total = 0;
        for (int column = 0; column < window_table::columnCount; ++column)
            total += page->table()->columnWidth(column);
        return total;
    };
    page->resize(1800, 720);
    pump();
    EXPECT_EQ(page->table()->columnWidth(1), 260);
    page->resize(1100, 720);
    pump();
    EXPECT_LT(page->table()->columnWidth(1), 260);
    EXPECT_LE(columnsWidth(), page->table()->viewport()->width());
    // Every cell's wrapped lines fit in its row at its column's width.
    const WindowTableModel& rows = page->table()->tableModel();
    for (int row = 0; row < rows.rowCount(); ++row) {
        for (int column = 0; column < rows.columnCount(); ++column) {
            QWidget* cell = page->table()->indexWidget(rows.index(row, column));
            if (cell == nullptr || !cell->hasHeightForWidth()) continue;
            EXPECT_GE(page->table()->rowHeight(row), cell->heightForWidth(page->table()->columnWidth(column)))
                << row << ", " << column;
        }
    }

    page->switchingCard()->switchButtons().back()->click();
    pump();
    drive([&] { return !runtime->workspace().state().results.get().empty(); });
    advance(1s);
    pump();
    EXPECT_TRUE(page->switchLogGroup()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->switchingCard()->lastSwitch()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->switchingCard()->lastSwitch()->text().contains("Switched from "));
    // Pictures of the page with its 20 rows in both appearances, for a look only.
    for (const bool dark : {false, true}) {
        page->setPalette(appearancePalette(dark));
        pump();
        saveGrab(*page, dark ? "workspace-inspector-dark" : "workspace-inspector-light");
    }

    // The runtime re-reads the trust shortly after the window manager goes.
    desktop.setTrusted(false);
    advance(1s);
    pump();
    EXPECT_EQ(page->accessibilityCard()->title()->text(), "Quorvane needs a window manager");
    EXPECT_FALSE(page->scanPanel()->scanButton()->isEnabled());
    EXPECT_FALSE(page->table()->projectCell(0)->isEnabled());
    for (SettingsButton* button : page->switchingCard()->switchButtons()) EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(page->switchingCard()->shortcutStatus()->text().contains(
        "Global project shortcuts are off until a window manager is managing windows."));
}

// Scrolling the window table with the wheel passes over the rows' layout pickers: a picker the user has
// not focused lets the wheel go by, and no window's layout choice changes on the way.
TEST_F(WorkspaceInspectorPageTest, TheWheelOverALayoutPickerChangesNoLayoutChoice) {
    launchReady();
    show();
    const WindowDescriptor editor = addListedWindow("editor");
    assign(editor, ProjectID{"school"});
    addWindows(12);
    const auto& rows = page->table()->tableModel().rows();
    const auto row =
        std::ranges::find_if(rows, [&](const WindowTableRow& each) { return each.id == editor.id; });
    ASSERT_NE(row, rows.end());
    QComboBox* picker = page->table()->layoutControl(static_cast<int>(row - rows.begin()))->picker();
    ASSERT_TRUE(picker->isEnabled());
    ASSERT_EQ(picker->currentText().toStdString(), "Automatic");

    const QPointF centre(picker->width() / 2.0, picker->height() / 2.0);
    QWheelEvent down(centre, picker->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(picker, &down);
    pump();
    advance(1s);
    pump();
    EXPECT_EQ(picker->currentText().toStdString(), "Automatic");
    const auto record = runtime->projectStore().record(*runtime->projectStore().recordID(editor.id));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->layoutOverride, WindowLayoutOverride::automatic);
}

// Under a window manager that lists no windows and cannot minimise, and without a tray, the window manager
// card says what will not work and how to reach Quorvane; a switch from the page says it acted on no window.
// A tray that comes takes its warning away.
TEST_F(WorkspaceInspectorPageTest, TheWindowManagerCardSaysWhatIsMissingAndASwitchWithoutWindowsIsNoSuccess) {
    desktop.setWindowManagerName("Stub WM");
    desktop.setWindowManagerAbilities({.listsWindows = false, .minimises = false});
    launchReady();
    runtime->setTrayHostPresent(false);
    show();
    const std::string unlisted =
        "Stub WM does not list its windows: Quorvane finds none to put into projects, and a switch can "
        "neither "
        "put windows away nor bring them back.";
    const std::string unminimised =
        "Stub WM cannot minimise windows: a switch cannot put other projects’ windows away.";
    EXPECT_EQ(page->accessibilityCard()->title()->text(), "Stub WM is managing windows");
    EXPECT_TRUE(page->accessibilityCard()->notes()->isVisibleTo(page.get()));
    EXPECT_EQ(page->accessibilityCard()->notes()->text().toStdString(),
              unlisted + "\n" + unminimised + "\n" + std::string(noTrayText));

    const auto& results = runtime->workspace().state().results;
    page->switchingCard()->switchButtons().back()->click();
    drive([&] { return !results.get().empty() && !runtime->workspace().state().isSwitching.get(); });
    advance(1s);
    pump();
    const auto& projects = runtime->projectStore().projects().get();
    const std::string lastSwitch = page->switchingCard()->lastSwitch()->text().toStdString();
    EXPECT_TRUE(lastSwitch.ends_with("Switched from " + projects.front().name + " to " +
                                     projects.back().name + " without acting on any window. " + unlisted))
        << lastSwitch;
    const auto lines = logLines("performance");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) {
                               return line.ends_with("could not act on any window: " + unlisted);
                           }),
              lines.end());

    runtime->setTrayHostPresent(true);
    pump();
    EXPECT_EQ(page->accessibilityCard()->notes()->text().toStdString(), unlisted + "\n" + unminimised);
}

// In a Wayland session the window manager card says that native Wayland windows are out of sight and that
// the shortcuts need an X11 window focused, and the shortcut status does not call them active; on an X
// server of its own neither is said.
TEST_F(WorkspaceInspectorPageTest, AWaylandSessionIsToldAndItsShortcutsAreNotCalledActive) {
    struct Case {
        bool wayland;
        std::string status;
    };
    for (const Case& c : {Case{false, "All configured global shortcuts are active."},
                          Case{true,
                               "All configured global shortcuts are registered. They work only while "
                               "an X11 window has the focus."}}) {
        SCOPED_TRACE(c.wayland);
        desktop.setWindowManagerAbilities({.waylandSession = c.wayland});
        if (runtime == nullptr) launchReady();
        runtime->permission().refresh("test");
        show();
        const std::string notes = page->accessibilityCard()->notes()->text().toStdString();
        EXPECT_EQ(notes.find(waylandSessionText) != std::string::npos, c.wayland) << notes;
        EXPECT_EQ(page->accessibilityCard()->notes()->isVisibleTo(page.get()), c.wayland);
        const QString status = page->switchingCard()->shortcutStatus()->text();
        EXPECT_TRUE(status.endsWith(QString::fromStdString(c.status))) << status.toStdString();
        EXPECT_EQ(status.contains(QStringLiteral("are active")), !c.wayland);
        page.reset();
    }
}

// While a switch started from the page runs, every Project cell is disabled; the switch's end enables them.
TEST_F(WorkspaceInspectorPageTest, ProjectCellsWaitForASwitchStartedFromThePage) {
    launchReady();
    show();
    addWindows(2);
    ASSERT_NE(page->table()->projectCell(1), nullptr);
    EXPECT_TRUE(page->table()->projectCell(1)->isEnabled());
    const auto& switching = runtime->workspace().state().isSwitching;
    page->switchingCard()->switchButtons().back()->click();
    for (int job = 0; job < 10'000 && !switching.get() && main.runOne(); ++job) {
    }
    ASSERT_TRUE(switching.get());
    for (const int row : {0, 1}) EXPECT_FALSE(page->table()->projectCell(row)->isEnabled()) << row;
    drive([&] { return !switching.get(); });
    pump();
    for (const int row : {0, 1}) EXPECT_TRUE(page->table()->projectCell(row)->isEnabled()) << row;
}

// The last switch line tells the newest switch: after a second switch it no longer describes the first.
TEST_F(WorkspaceInspectorPageTest, TheLastSwitchLineTellsTheNewestSwitch) {
    launchReady();
    show();
    addWindows(2);
    const auto& results = runtime->workspace().state().results;
    const auto switchWith = [&](SettingsButton* button) {
        const std::size_t before = results.get().size();
        button->click();
        drive(
            [&] { return results.get().size() > before && !runtime->workspace().state().isSwitching.get(); });
        advance(1s);
        pump();
    };
    switchWith(page->switchingCard()->switchButtons().back());
    switchWith(page->switchingCard()->switchButtons().front());
    ASSERT_EQ(results.get().size(), 2u);
    const auto& projects = runtime->projectStore().projects().get();
    const std::string newest =
        "Switched from " + projects.back().name + " to " + projects.front().name + " in ";
    EXPECT_TRUE(page->switchingCard()->lastSwitch()->text().toStdString().find(newest) != std::string::npos)
        << page->switchingCard()->lastSwitch()->text().toStdString();
}

// The open diagnostics group lists the discovery issues as they are now, not as they were when it opened.
TEST_F(WorkspaceInspectorPageTest, TheOpenDiagnosticsGroupFollowsTheIssues) {
    launchReady();
    show();
    const auto addDialog = [&](const std::string& title) {
        SimWindow window;
        window.title = title;
        window.subrole = std::string(ax::subrole::dialog);
        // An identifier and a document: the dialog's exclusion is its only issue.
        window.identifier = "dialog";
        window.document = "document";
        SimApplication application;
        application.name = "Dialogs " + title;
        application.identifier = "org.example.dialogs" + title;
        addWindow(std::move(window), std::move(application));
        runtime->discovery().refresh(true);
        advance(1s);
        pump();
    };
    const auto rows = [&] {
        auto* list = page->diagnosticsGroup()->findChild<QPlainTextEdit*>(QStringLiteral("discoveryIssues"));
        return list == nullptr ? QStringList()
                               : list->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    addDialog("One");
    ASSERT_TRUE(page->diagnosticsGroup()->isVisibleTo(page.get()));
    page->diagnosticsGroup()->setExpanded(true);
    pump();
    ASSERT_EQ(rows().size(), 1) << rows().join(" | ").toStdString();
    EXPECT_TRUE(rows().front().startsWith("Dialogs One · window 1 · "));

    addDialog("Two");
    EXPECT_EQ(page->diagnosticsTitle()->text().toStdString(), "Diagnostics (2)");
    ASSERT_EQ(rows().size(), 2) << rows().join(" | ").toStdString();
    EXPECT_TRUE(rows().join(QLatin1Char('\n')).contains("Dialogs Two · window 1 · "));
}

// Each log's clear button empties its controller's list at once, and the group goes with its last entry.
TEST_F(WorkspaceInspectorPageTest, EachLogsClearButtonEmptiesItsListAndItsGroupGoes) {
    launchReady();
    show();
    addWindows(2);
    WindowControlController& control = *runtime->collaborators().control;
    control.frameRoundTrip(runtime->discovery().managedWindows().get().front());
    page->switchingCard()->switchButtons().back()->click();
    drive([&] {
        return !runtime->workspace().state().results.get().empty() && control.busyWindowIDs().get().empty();
    });
    advance(1s);
    pump();
    WindowObservationController& observation = runtime->observation();
    ASSERT_TRUE(observation.issues().get().empty());

    struct Case {
        const char* name;
        SettingsDisclosureGroup* group;
        const char* clearTitle;
        std::function<bool()> emptied;
    };
    const std::vector<Case> cases{
        {"switches", page->switchLogGroup(), "Clear",
         [&] { return runtime->workspace().state().results.get().empty(); }},
        {"control", page->controlLogGroup(), "Clear", [&] { return control.results().get().empty(); }},
        {"observation", page->observationLogGroup(), "Clear events",
         [&] { return observation.events().get().empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.group->isVisibleTo(page.get()));
        c.group->setExpanded(true);
        pump();
        InspectorLogView* log = logIn(*c.group);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->clearButton()->text().toStdString(), c.clearTitle);
        ASSERT_FALSE(log->lines().empty());
        EXPECT_EQ(log->list()->model()->rowCount(), static_cast<int>(log->lines().size()));
        log->clearButton()->click();
        EXPECT_TRUE(c.emptied());
        EXPECT_TRUE(log->lines().empty());
        EXPECT_EQ(log->list()->model()->rowCount(), 0);
        pump();
        EXPECT_FALSE(c.group->isVisibleTo(page.get()));
    }
}

}  // namespace
}  // namespace quorvane::testing
