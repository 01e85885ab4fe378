#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "platform/AccessibilityNames.h"

// The records of live windows under the whole application on the simulated desktop: one record a window
// however its discoveries overlap.
namespace quorvane::testing {
namespace window_record_tests {

const ProjectID school{"school"};
const ProjectID development{"development"};

class AppRuntimeWindowRecordTest : public AppRuntimeSim {
protected:
    void SetUp() override {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        runtime->projectStore().setAutomaticRoutingEnabled(true);
        settle();
    }

    static WindowIdentifier idOf(std::int32_t pid, const AccessibilityElement& window) {
        return {pid, window.hash()};
    }
    // How many records name each live window (process and window number), and how many records in all.
    std::map<std::pair<std::int32_t, std::uint32_t>, int> recordsByLiveWindow() const {
        std::map<std::pair<std::int32_t, std::uint32_t>, int> counts;
        for (const auto& [id, record] : runtime->projectStore().recordsByID().get())
            if (record.windowServerIdentity)
                ++counts[{record.windowServerIdentity->processIdentifier,
                          record.windowServerIdentity->windowNumber}];
        return counts;
    }
};

// New windows of several applications open during a switch and right after it, while the full scans the
// switch and its layout run are slow (a loaded machine): a scan that read the running applications before
// an application started ends after that application's own rescan took its window in and routed it. The
// window keeps its one record: the older scan does not take it for a window whose application ended.
TEST_F(AppRuntimeWindowRecordTest, WindowsOpenedDuringASwitchGetOneRecordEach) {
    struct Existing {
        const char* identifier;
        ProjectID project;
    };
    std::vector<std::int32_t> slowed;
    for (const Existing& existing :
         {Existing{"com.example.mail", school}, Existing{"com.example.notes", school},
          Existing{"com.example.editor", development}}) {
        switchTo(existing.project);
        auto application = desktop.addApplication({.identifier = std::string(existing.identifier)});
        application.addWindow({.title = std::string(existing.identifier), .frame = Rect(80, 80, 700, 500)});
        advance(1s);
        slowed.push_back(application.pid());
    }
    switchTo(school);
    // The next read of the mail application's window list takes 800 ms (a loaded machine): the next full
    // scan reads it, while an application's own rescan reads only its own list.
    const auto slowNextFullScan = [&] {
        const SimCallMatcher windowList{.name = std::string(ax::attribute::windows), .pid = slowed.front()};
        desktop.slowCalls(windowList, 800ms, sleeper);
        desktop.onCall(windowList, [this] { desktop.clearScripts(); });
    };
    slowNextFullScan();
    runtime->switchProject(development);
    std::vector<std::pair<std::int32_t, AccessibilityElement>> opened;
    const auto openTerminal = [&](int index) {
        auto terminal = desktop.addApplication({.identifier = std::string("com.example.terminal")});
        terminal.addWindow(
            {.title = "terminal " + std::to_string(index), .frame = Rect(100 + 20 * index, 100, 600, 400)});
        opened.emplace_back(terminal.pid(), terminal.window(0));
    };
    // Ten terminals, one every 100 ms, and a viewer with two windows: the first ones while the switch runs,
    // the others right after it.
    for (int index = 0; index < 10; ++index) {
        if (index == 3) {
            advance(2s);
            // The board opens: its full scan reads the running applications now and ends late.
            slowNextFullScan();
            runtime->discovery().refresh(true);
        }
        openTerminal(index);
        if (index == 4) {
            auto viewer = desktop.addApplication({.identifier = std::string("com.example.viewer")});
            viewer.addWindow({.title = "first picture", .frame = Rect(300, 200, 500, 400)});
            viewer.addWindow({.title = "second picture", .frame = Rect(320, 220, 500, 400)});
            opened.emplace_back(viewer.pid(), viewer.window(0));
            opened.emplace_back(viewer.pid(), viewer.window(1));
        }
        advance(100ms);
    }
    advance(10s);
    ASSERT_EQ(runtime->projectStore().activeProjectID().get(), development);

    const auto counts = recordsByLiveWindow();
    for (const auto& [pid, window] : opened) {
        const auto bound = runtime->projectStore().recordID(idOf(pid, window));
        ASSERT_TRUE(bound.has_value()) << "window of PID " << pid << " has no record";
        const auto record = runtime->projectStore().record(*bound);
        ASSERT_TRUE(record && record->windowServerIdentity);
        EXPECT_FALSE(record->closedInProcess) << "a live window's record is marked closed";
        EXPECT_EQ(counts.at({record->windowServerIdentity->processIdentifier,
                             record->windowServerIdentity->windowNumber}),
                  1)
            << "window of PID " << pid << " has more than one record";
    }
    EXPECT_EQ(runtime->projectStore().recordsByID().get().size(), opened.size() + slowed.size());
}

// A scan loses a live window for a moment (its application's window list read without it, and the window
// itself not answering: taken for closed) and the next scan finds it again, while its project is active or
// while it is put away in another. It is the same window: it is bound again to the record that holds it,
// which stays in its project, no second record is made, and routing says how the window is assigned, not
// that a save failed.
TEST_F(AppRuntimeWindowRecordTest, AWindowAScanLostForAMomentKeepsItsRecord) {
    for (const ProjectID& active : {school, development}) {
        SCOPED_TRACE(active.rawValue);
        switchTo(school);
        auto application = desktop.addApplication({.identifier = "com.example.mail." + active.rawValue});
        application.addWindow({.title = "mail " + active.rawValue, .frame = Rect(80, 80, 700, 500)});
        advance(2s);
        const WindowIdentifier window = idOf(application.pid(), application.window(0));
        const auto record = runtime->projectStore().recordID(window);
        ASSERT_TRUE(record.has_value());
        switchTo(active);
        const std::size_t records = runtime->projectStore().recordsByID().get().size();

        desktop.answerReads({.kind = SimCallKind::copyAttribute,
                             .name = std::string(ax::attribute::windows),
                             .pid = application.pid()},
                            AttributeRead::of(AccessibilityElementList{}));
        desktop.failCalls({.kind = SimCallKind::copyAttribute,
                           .name = std::string(ax::attribute::role),
                           .element = application.window(0)},
                          AXError::invalidUIElement);
        runtime->discovery().refresh(true);
        advance(1s);
        ASSERT_FALSE(runtime->projectStore().recordID(window).has_value()) << "the scan kept the window";
        desktop.clearScripts();
        runtime->discovery().refresh(true);
        advance(2s);

        EXPECT_EQ(runtime->projectStore().recordID(window), record);
        EXPECT_EQ(runtime->projectStore().projectID(window), school);
        EXPECT_EQ(runtime->projectStore().recordsByID().get().size(), records);
        const auto& diagnostics = runtime->workspace().state().routingDiagnostics.get();
        ASSERT_TRUE(diagnostics.contains(window));
        EXPECT_EQ(diagnostics.at(window), "Automatic \u00B7 project active on admission");
        EXPECT_EQ(desktop.window(application.window(0))->minimized, active != school);
    }
}

}  // namespace window_record_tests
}  // namespace quorvane::testing
