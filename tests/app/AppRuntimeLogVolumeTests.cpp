#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"

// What the whole application writes to the log at the level a user's session keeps, on the simulated
// desktop under X11 focus: a switch says its outcome in a few lines, whatever its windows did step by step.
namespace quorvane::testing {
namespace {

class AppRuntimeLogVolumeTest : public AppRuntimeSim {
protected:
    AppRuntimeLogVolumeTest() { desktop.setFocusMode(SimFocusMode::x11); }

    const ProjectID school{"school"};
    const ProjectID development{"development"};

    // A terminal: one process per window, sizes in whole character cells of a large font, so that a frame
    // written lands short of the size asked for by more than a layout tolerates at first.
    static SimApplication terminal() {
        return {.identifier = std::string("org.example.terminal"), .name = "Terminal"};
    }
    static SimWindow terminalWindow(const std::string& title, Rect frame) {
        return {.title = title, .frame = frame, .minimumSize = Size(10, 17), .sizeStep = Size(9, 37)};
    }

    // Three terminals in each project, every one assigned, the start's bursts run out.
    void launchWithTerminals() {
        for (int n = 0; n < 6; ++n) {
            auto builder = desktop.addApplication(terminal());
            builder.addWindow(terminalWindow((n < 3 ? "school " : "development ") + std::to_string(n),
                                             Rect(60 + 40 * n, 60 + 30 * n, 484, 316)));
        }
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        runtime->discovery().refresh(true);
        advance(1s);
        for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get())) {
            const bool isSchool = window.title && window.title->starts_with("school");
            run(putInProject(window, isSchool ? school : development));
        }
        runtime->projectStore().setAutomaticRoutingEnabled(true);
        advance(20s);
    }

    // The lines a user's session keeps, from `from` on.
    std::vector<LogEntry> kept(std::size_t from) const {
        const std::vector<LogEntry> entries = logs->entries();
        std::vector<LogEntry> lines;
        for (std::size_t index = from; index < entries.size(); ++index)
            if (entries[index].level >= defaultLogLevel) lines.push_back(entries[index]);
        return lines;
    }
    // A line as the standard error sink writes it, without the process identifier.
    static std::size_t bytes(const LogEntry& entry) {
        return std::string("quorvane[12345]: ").size() + logLevelName(entry.level).size() + 1 +
               entry.subsystem.size() + 1 + entry.category.size() + 2 + entry.message.size() + 1;
    }
};

// A day of switching with terminals opening and closing: each switch writes a few short lines at the level a
// session keeps (its outcome, the focus it gave, the layouts of the windows that came and went), none of them
// a placement the switch counted as no failure reported as failed. The steps are still there below that
// level.
TEST_F(AppRuntimeLogVolumeTest, ASwitchWithWindowsComingAndGoingWritesItsOutcomeInAFewLines) {
    launchWithTerminals();
    // A first round trip lays both projects out.
    switchTo(development, 10s);
    switchTo(school, 10s);

    constexpr int rounds = 6;
    const std::size_t from = logs->entries().size();
    for (int round = 0; round < rounds; ++round) {
        const ProjectID& target = round % 2 == 0 ? development : school;
        switchTo(target, 10s);
        // A terminal opens in the active project and another one closes.
        auto opened = desktop.addApplication(terminal());
        opened.addWindow(terminalWindow("round " + std::to_string(round), Rect(300, 200, 484, 316)));
        advance(5s);
        desktop.terminateApplication(opened.pid());
        advance(5s);
    }

    const std::vector<ProjectSwitchResult>& results = runtime->workspace().state().results.get();
    ASSERT_GE(results.size(), static_cast<std::size_t>(rounds));
    for (auto result = results.end() - rounds; result != results.end(); ++result)
        ASSERT_EQ(result->windowFailureCount(), 0) << "the switch did not place its terminals";
    const std::vector<LogEntry> lines = kept(from);
    std::size_t total = 0;
    for (const LogEntry& entry : lines) {
        total += bytes(entry);
        EXPECT_EQ(entry.message.find("failed"), std::string::npos) << entry.message;
    }
    // A switch every 30 seconds for 8 hours, each with a window opening and closing, in well under 5 MB.
    EXPECT_LE(lines.size(), static_cast<std::size_t>(rounds) * 6);
    EXPECT_LE(total, static_cast<std::size_t>(rounds) * 1024);
    const std::vector<LogEntry> all = logs->entries();
    EXPECT_TRUE(
        std::any_of(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), [](const LogEntry& entry) {
            return entry.level == LogLevel::debug &&
                   entry.message.starts_with("Snap animation for Terminal: outcome=");
        }));
    if (::testing::Test::HasFailure())
        for (const LogEntry& entry : lines)
            std::cout << logLevelName(entry.level) << ' ' << entry.category << ": " << entry.message << '\n';
}

}  // namespace
}  // namespace quorvane::testing
