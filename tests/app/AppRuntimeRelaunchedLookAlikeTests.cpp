#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "model/PersistedWorkspace.h"
#include "persistence/RecoveryDiagnostics.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/AccessibilityNames.h"
#include "recovery/ApplicationRecoveryController.h"

// Applications of one process and several windows, relaunched again and again on the simulated desktop
// under X11 focus, one window in each project: a file manager whose window roles carry the launch's time and
// a random number, and a browser whose windows share one title and differ only in their sizes.
namespace quorvane::testing {
namespace relaunched_look_alike {

const ProjectID school{"school"};
const ProjectID development{"development"};
const ProjectID personal{"personal"};
const std::vector<ProjectID> projects{school, development, personal};

class AppRuntimeRelaunchedLookAlikeTest : public AppRuntimeSim {
protected:
    AppRuntimeRelaunchedLookAlikeTest() { desktop.setFocusMode(SimFocusMode::x11); }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }

    void start() {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        runtime->projectStore().setAutomaticRoutingEnabled(true);
        settle();
    }
    void restart() {
        run(runtime->stop());
        runtime.reset();
        ASSERT_NO_FATAL_FAILURE(start());
    }

    // The project's identifier, "none" without one.
    std::string projectOf(std::int32_t pid, const AccessibilityElement& window) const {
        const auto project = runtime->projectStore().projectID(WindowIdentifier{pid, window.hash()});
        return project ? project->rawValue : "none";
    }
    bool minimized(const AccessibilityElement& window) {
        const AttributeRead read = desktop.accessibility().copyAttribute(window, ax::attribute::minimized);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }
    // Every project laid out freeform: windows keep the sizes their application gives them.
    void layOutFreely() {
        ProjectStore& store = runtime->projectStore();
        for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get())) {
            configuration.preset = LayoutPreset::freeform;
            ASSERT_EQ(store.updateProjectLayout(configuration), std::nullopt);
        }
    }
    std::size_t recordCount(const SimApplication& application) const {
        std::size_t count = 0;
        for (const auto& [id, record] : runtime->projectStore().recordsByID().get())
            count += record.fingerprint.bundleIdentifier == *application.identifier;
        return count;
    }

    // One window of the application in each project, the window of projects[i] made by window(i); the
    // application quits with them open, the last project active.
    template <class MakeWindow>
    void runOnce(const SimApplication& application, MakeWindow window) {
        auto first = desktop.addApplication(application);
        for (std::size_t i = 0; i < projects.size(); ++i) {
            switchTo(projects[i]);
            first.addWindow(window(i));
            desktop.focusWindow(first.windows().back());
            advance(2s);
            ASSERT_EQ(projectOf(first.pid(), first.windows().back()), projects[i].rawValue);
        }
        desktop.terminateApplication(first.pid());
        advance(2s);
        ASSERT_EQ(recordCount(application), projects.size());
    }

    // The application started again from `here`, opening the windows of projects[order[0]],
    // projects[order[1]] … in that order, made by window(i); `titled` gives them their titles late. Each
    // window back in its own project, shown only there, the user still in `here`, and no new record; then it
    // quits. What Diagnostics said of the records before it quit.
    template <class MakeWindow, class Title>
    RecoveryDiagnosticsReport relaunch(const SimApplication& application, const ProjectID& here,
                                       const std::vector<std::size_t>& order, MakeWindow window,
                                       Title titled) {
        auto relaunched = desktop.addApplication(application);
        std::vector<AccessibilityElement> windows(projects.size());
        for (const std::size_t i : order) {
            relaunched.addWindow(window(i));
            windows[i] = relaunched.windows().back();
            desktop.focusWindow(windows[i]);
            advance(200ms);
        }
        titled(windows);
        advance(12s);
        EXPECT_EQ(runtime->projectStore().activeProjectID().get(), here) << "the user was switched away";
        for (std::size_t i = 0; i < projects.size(); ++i) {
            EXPECT_EQ(projectOf(relaunched.pid(), windows[i]), projects[i].rawValue) << "the window of " << i;
            EXPECT_EQ(minimized(windows[i]), projects[i] != here) << "the window of " << i;
        }
        EXPECT_EQ(recordCount(application), projects.size()) << "a window became a new record";
        const RecoveryDiagnosticsReport report =
            runtime->collaborators().mutations.recoveryDiagnostics().recordDiagnostics(
                runtime->projectStore(), runtime->applicationRecoveryController()->statuses().get());
        desktop.terminateApplication(relaunched.pid());
        advance(2s);
        return report;
    }

    struct Round {
        const char* name;
        ProjectID here;
        std::vector<std::size_t> order;
        bool restarted;  // the program stopped while the application was gone, and started again
    };
    const std::vector<Round> rounds{{"from Development", development, {0, 1, 2}, false},
                                    {"from School, reversed", school, {2, 1, 0}, false},
                                    {"from Personal, restarted", personal, {1, 2, 0}, true},
                                    {"from Development, restarted", development, {2, 0, 1}, true}};
    void enter(const Round& round) {
        if (round.restarted) {
            ASSERT_NO_FATAL_FAILURE(restart());
        }
        if (runtime->projectStore().activeProjectID().get() != round.here) switchTo(round.here);
    }
};

// A file manager gives each window a role of its own launch ("Files-<seconds>-<random>") and titles it by
// its folder: relaunched four times, its three folders come back each to its own project, bound to the
// records they had; the roles of earlier launches say nothing against the titles.
TEST_F(AppRuntimeRelaunchedLookAlikeTest, WindowsWithRolesOfTheirLaunchReturnToTheirRecords) {
    const SimApplication files{.identifier = std::string("org.example.files"), .name = "Files"};
    const std::vector<std::string> folders{"Documents", "Music", "Pictures"};
    int launches = 0;
    const auto window = [&](std::size_t i) {
        return SimWindow{
            .title = folders[i],
            .identifier = "Files-" + std::to_string(1797543008 + launches) + "-" +
                          std::to_string(583738340 + 7919 * (launches * 3 + static_cast<int>(i))),
            .frame = Rect(80 + 40 * static_cast<double>(i), 80, 900, 640)};
    };
    ASSERT_NO_FATAL_FAILURE(runOnce(files, window));
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        ++launches;
        ASSERT_NO_FATAL_FAILURE(enter(round));
        const auto report = relaunch(files, round.here, round.order, window, [](const auto&) {});
        for (const RecoveryRecordDiagnostic& row : report.rows)
            EXPECT_NE(row.record.fingerprint.bundleIdentifier, *files.identifier) << row.reason;
    }
}

// Three browser windows with one page title, "Notes", whose sizes tell them apart: 700, 900 and 1100 points
// wide, in projects laid out freeform. The browser restores their sizes and the window manager places them;
// the saved sizes decide which window goes back to which project, not the order in which they open, whether
// their titles come with them or a moment later.
TEST_F(AppRuntimeRelaunchedLookAlikeTest, LookAlikeWindowsReturnToTheProjectsTheirSavedSizesTell) {
    const std::vector<double> widths{700, 900, 1100};
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "titled a moment later" : "titled as they open");
        const SimApplication browser{
            .identifier = std::string(late ? "org.example.late" : "org.example.browser"), .name = "Browser"};
        std::size_t opened = 0;
        const auto window = [&](bool again) {
            return [&, again](std::size_t i) {
                // The window manager places each new window a step further down the screen.
                const double step = 30 * static_cast<double>(opened++ % projects.size());
                return SimWindow{.title = std::string(again && late ? "Browser" : "Notes"),
                                 .identifier = std::string("browser"),
                                 .frame = again
                                              ? Rect(40 + step, 40 + step, widths[i], 600)
                                              : Rect(100 + 60 * static_cast<double>(i), 100, widths[i], 600)};
            };
        };
        const auto titled = [&](const std::vector<AccessibilityElement>& windows) {
            if (!late) return;
            advance(1s);
            for (const AccessibilityElement& each : windows) desktop.setTitle(each, "Notes");
        };
        if (late) {
            ASSERT_NO_FATAL_FAILURE(restart());
        }
        ASSERT_NO_FATAL_FAILURE(layOutFreely());
        ASSERT_NO_FATAL_FAILURE(runOnce(browser, window(false)));
        for (const Round& round : rounds) {
            SCOPED_TRACE(round.name);
            ASSERT_NO_FATAL_FAILURE(enter(round));
            const auto report = relaunch(browser, round.here, round.order, window(true), titled);
            EXPECT_EQ(decisionCount(report.rows, WindowRecoveryDecision::frame), projects.size());
            for (const RecoveryRecordDiagnostic& row : report.rows) {
                if (row.record.fingerprint.bundleIdentifier != *browser.identifier) continue;
                EXPECT_EQ(row.reason,
                          "Paired by its saved size and position: its windows looked alike otherwise.");
            }
        }
    }
}

// Look-alike browser windows whose pages load one by one after a relaunch, the first run having quit before
// two of them had loaded: only School's record has the page's title, "Notes", the others the browser's own.
// Started again from School, the browser opens Personal's window first and each window takes "Notes" 600 ms
// after it opened. The window titled first is not taken for School's while the others, of the same role, may
// still take that title: each goes back to its own project, as their sizes tell.
TEST_F(AppRuntimeRelaunchedLookAlikeTest, AWindowTitledBeforeItsLookAlikesIsNotTakenForAnother) {
    const std::vector<double> widths{700, 900, 1100};
    const SimApplication browser{.identifier = std::string("org.example.browser"), .name = "Browser"};
    const auto window = [&](const char* title, double x) {
        return [&, title, x](std::size_t i) {
            return SimWindow{.title = std::string(title),
                             .identifier = std::string("browser"),
                             .frame = Rect(x + 40 * static_cast<double>(i), 100, widths[i], 600)};
        };
    };
    ASSERT_NO_FATAL_FAILURE(layOutFreely());
    ASSERT_NO_FATAL_FAILURE(
        runOnce(browser, [&](std::size_t i) { return window(i == 0 ? "Notes" : "Browser", 100)(i); }));
    switchTo(school);
    const std::vector<std::size_t> order{2, 1, 0};
    relaunch(browser, school, order, window("Browser", 40),
             [&](const std::vector<AccessibilityElement>& windows) {
                 for (const std::size_t i : order) {
                     desktop.setTitle(windows[i], "Notes");
                     advance(200ms);
                 }
             });
}

// Look-alike browser windows, one page in each project, of one size and place: on a busy machine the
// relaunched browser names them by their pages only seconds after the title wait is over, one after the
// other, so they are first paired in order. The page titles that come then put each window back in its own
// project, and the records keep their pages' titles, so that the next relaunch pairs them right again.
TEST_F(AppRuntimeRelaunchedLookAlikeTest, LookAlikesPairedInOrderBeforeTheirTitlesCameEndInTheirOwnProjects) {
    const SimApplication browser{.identifier = std::string("org.example.browser"), .name = "Browser"};
    const std::vector<std::string> pages{"Timetable", "Build status", "Holiday photos"};
    const auto window = [&](const std::string& title) {
        return [&, title](std::size_t i) {
            return SimWindow{.title = title.empty() ? pages[i] : title,
                             .identifier = std::string("browser"),
                             .frame = Rect(100, 100, 900, 600)};
        };
    };
    ASSERT_NO_FATAL_FAILURE(layOutFreely());
    ASSERT_NO_FATAL_FAILURE(runOnce(browser, window("")));
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        ASSERT_NO_FATAL_FAILURE(enter(round));
        const auto report = relaunch(browser, round.here, round.order, window("Browser"),
                                     [&](const std::vector<AccessibilityElement>& windows) {
                                         advance(14s);
                                         for (auto i = round.order.rbegin(); i != round.order.rend(); ++i) {
                                             desktop.setTitle(windows[*i], pages[*i]);
                                             advance(700ms);
                                         }
                                     });
        EXPECT_EQ(decisionCount(report.rows, WindowRecoveryDecision::lateTitle), projects.size());
        std::set<std::string> titles;
        for (const auto& [id, record] : runtime->projectStore().recordsByID().get())
            if (record.fingerprint.bundleIdentifier == *browser.identifier)
                titles.insert(record.membership.projectID.rawValue + ": " +
                              record.fingerprint.normalizedTitle.value_or(""));
        EXPECT_EQ(titles, (std::set<std::string>{"development: build status", "personal: holiday photos",
                                                 "school: timetable"}));
    }
}

// A workspace file that an earlier version wrote: the file manager's three windows in School, quit and
// started again from there four times, each time leaving new records beside the earlier ones (the roles of
// a launch counted against the titles then), a few points apart where the window manager placed them:
// fifteen records for three windows. Beside them three records that could still be windows of their own,
// one of the folders under another title, at another size, and in Development. Relaunched with the program
// restarted and again with it running, the windows come back to School, and the records that only repeat
// theirs go once the application's wait is over, from the file too; the other three stay.
TEST_F(AppRuntimeRelaunchedLookAlikeTest, RecordsThatEarlierRelaunchesPiledUpGoOnceTheirWindowsAreBack) {
    const SimApplication files{.identifier = std::string("org.example.files"), .name = "Files"};
    const std::vector<std::string> folders{"Documents", "Music", "Pictures"};
    const std::filesystem::path file = temporary.path() / "workspace-v1.json";
    int launches = 0;
    const auto open = [&] {
        auto application = desktop.addApplication(files);
        ++launches;
        for (std::size_t i = 0; i < folders.size(); ++i)
            application.addWindow({.title = folders[i],
                                   .identifier = "Files-" + std::to_string(1797543008 + launches) + "-" +
                                                 std::to_string(583738340 + 7919 * static_cast<int>(i)),
                                   .frame = Rect(80 + 40 * static_cast<double>(i), 80, 900, 640)});
        return application;
    };
    const auto stored = [&] {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto workspace = WorkspacePersistenceStore::decodeCurrent(text);
        EXPECT_TRUE(workspace.hasValue());
        return workspace.hasValue() ? *workspace : PersistedWorkspace{};
    };
    const auto storedIDs = [&] {
        std::set<std::string> ids;
        for (const PersistedWindowRecord& record : stored().windows)
            if (record.fingerprint.bundleIdentifier == *files.identifier)
                ids.insert(record.id.rawValue.uuidString());
        return ids;
    };
    ASSERT_NO_FATAL_FAILURE(layOutFreely());
    auto first = open();
    advance(2s);
    desktop.terminateApplication(first.pid());
    advance(2s);
    run(runtime->stop());
    runtime.reset();

    PersistedWorkspace workspace = stored();
    const std::vector<PersistedWindowRecord> own = workspace.windows;
    ASSERT_EQ(own.size(), folders.size());
    // Identities in the order given, after `base`.
    std::uint32_t made = 0;
    const auto add = [&](PersistedWindowRecord record, std::uint32_t base) {
        char text[40];
        std::snprintf(text, sizeof text, "%08X-0000-4000-8000-000000000000", base + made++);
        record.id.rawValue = *Uuid::parse(text);
        for (ProjectLayoutConfiguration& layout : workspace.projectLayouts)
            if (record.membership == WindowMembership::project(layout.projectID))
                layout.memberOrder.push_back(record.id);
        workspace.windows.push_back(record);
        return record.id.rawValue.uuidString();
    };
    for (int earlier = 1; earlier <= 4; ++earlier)
        for (PersistedWindowRecord record : own) {
            record.fingerprint.accessibilityIdentifier =
                "Files-" + std::to_string(1697543008 + earlier) + "-" + std::to_string(48213 * earlier);
            record.savedFrame->x += earlier;
            record.savedFrame->y += earlier;
            record.lastSeenAt -= 1000 * earlier;
            add(record, 0x10000000);
        }
    std::set<std::string> others;
    PersistedWindowRecord other = own[0];
    other.fingerprint.normalizedTitle = *own[0].fingerprint.normalizedTitle + " (2)";
    others.insert(add(other, 0xF0000000));
    other = own[0];
    other.savedFrame->width = 500;
    other.savedFrame->height = 400;
    others.insert(add(other, 0xF0000000));
    other = own[0];
    other.membership = WindowMembership::project(development);
    others.insert(add(other, 0xF0000000));
    ASSERT_EQ(workspace.windows.size(), 18u);
    {
        const auto encoded = encodeWorkspaceDocument(workspace);
        ASSERT_TRUE(encoded.hasValue());
        std::ofstream(file) << *encoded;
    }

    ASSERT_NO_FATAL_FAILURE(start());
    for (const bool restarted : {true, false}) {
        SCOPED_TRACE(restarted ? "the program restarted" : "the program running");
        auto relaunched = open();
        advance(15s);
        for (const AccessibilityElement& window : relaunched.windows())
            EXPECT_EQ(projectOf(relaunched.pid(), window), school.rawValue);
        EXPECT_EQ(recordCount(files), folders.size() + others.size());
        const std::set<std::string> kept = storedIDs();
        EXPECT_EQ(kept.size(), folders.size() + others.size());
        for (const std::string& id : others) EXPECT_TRUE(kept.contains(id)) << id;
        desktop.terminateApplication(relaunched.pid());
        advance(2s);
    }
}

}  // namespace relaunched_look_alike
}  // namespace quorvane::testing
