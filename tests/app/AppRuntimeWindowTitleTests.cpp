#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"

// Windows that change their titles under the whole application on the simulated desktop: the record of a
// window follows its title into the workspace file, a terminal that retitles at every prompt costs a save
// every few seconds at most, and the title a window had when it went is the one its record keeps.
namespace quorvane::testing {
namespace window_title_tests {

const ProjectID school{"school"};

class AppRuntimeWindowTitleTest : public AppRuntimeSim {
protected:
    void SetUp() override {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        runtime->projectStore().setAutomaticRoutingEnabled(true);
        settle();
    }

    // Opens an application's window in School and waits until it has its record.
    SimApplicationBuilder open(const std::string& identifier, const std::vector<std::string>& titles) {
        auto application = desktop.addApplication({.identifier = identifier});
        for (std::size_t index = 0; index < titles.size(); ++index)
            application.addWindow({.title = titles[index], .frame = Rect(80 + 30.0 * index, 80, 700, 500)});
        advance(2s);
        for (std::size_t index = 0; index < titles.size(); ++index)
            EXPECT_EQ(storedTitle(application.pid(), application.window(index)), titles[index]);
        return application;
    }
    std::optional<std::string> storedTitle(std::int32_t pid, const AccessibilityElement& window) const {
        const auto bound = runtime->projectStore().recordID({pid, window.hash()});
        if (!bound) return std::nullopt;
        return runtime->projectStore().record(*bound)->fingerprint.normalizedTitle;
    }
    // The titles of the application's records in the workspace file.
    std::vector<std::string> savedTitles(const std::string& identifier) const {
        std::ifstream file(temporary.path() / "workspace-v1.json");
        std::stringstream text;
        text << file.rdbuf();
        const auto json = nlohmann::json::parse(text.str(), nullptr, false);
        std::vector<std::string> titles;
        if (json.is_discarded()) return titles;
        for (const auto& window : json["windows"])
            if (window["fingerprint"].value("bundleIdentifier", "") == identifier)
                titles.push_back(window["fingerprint"].value("normalizedTitle", ""));
        std::ranges::sort(titles);
        return titles;
    }
    std::size_t saves() const {
        const auto entries = logs->entries();
        return static_cast<std::size_t>(std::ranges::count_if(entries, [](const LogEntry& entry) {
            return entry.message.starts_with("workspace_save ") &&
                   entry.message.find("category=success") != std::string::npos;
        }));
    }
};

// A shell that puts the command it runs into its terminal's title, once a second for a minute: the record
// and the file follow, with a save every ten seconds at most.
TEST_F(AppRuntimeWindowTitleTest, ATerminalThatRetitlesEverySecondIsSavedEveryTenSecondsAtMost) {
    const std::string terminal = "com.example.terminal";
    auto shell = open(terminal, {"me@host: ~"});
    const std::size_t before = saves();
    for (int prompt = 1; prompt <= 60; ++prompt) {
        desktop.setTitle(shell.window(0), "me@host: make " + std::to_string(prompt));
        advance(200ms);
        ASSERT_EQ(storedTitle(shell.pid(), shell.window(0)), "me@host: make " + std::to_string(prompt));
        advance(800ms);
    }
    const std::size_t during = saves() - before;
    EXPECT_GE(during, 1u);
    EXPECT_LE(during, 7u);
    advance(WorkspaceMutationController::titleSaveDelay);
    EXPECT_EQ(savedTitles(terminal), std::vector<std::string>{"me@host: make 60"});
    EXPECT_EQ(runtime->projectStore().recordsByID().get().size(), 1u) << "a title made a new record";

    // A title that only changes case is the same title: nothing to save.
    const std::size_t settled = saves();
    desktop.setTitle(shell.window(0), "ME@HOST: MAKE 60");
    advance(2 * WorkspaceMutationController::titleSaveDelay);
    EXPECT_EQ(saves(), settled);
}

// A browser's page title arrives, and right after it the browser or the program ends, well within the
// delay of the title's save: the file keeps the title each window had last.
TEST_F(AppRuntimeWindowTitleTest, TheTitleAWindowHadLastIsSavedHoweverItEnds) {
    struct Case {
        const char* name;
        bool programQuits;  // else the browser quits
    };
    for (const Case c : {Case{"the browser quits", false}, Case{"the program quits", true}}) {
        SCOPED_TRACE(c.name);
        const std::string browser = std::string("com.example.browser.") + (c.programQuits ? "b" : "a");
        auto session = open(browser, {"new tab", "new tab"});
        desktop.setTitle(session.window(0), "School timetable");
        desktop.setTitle(session.window(1), "Pull requests");
        advance(200ms);
        const auto stopping = clock.continuousNow();
        if (c.programQuits) {
            run(runtime->stop());
            EXPECT_LT(clock.continuousNow() - stopping, WorkspaceMutationController::titleSaveDelay);
        } else {
            desktop.terminateApplication(session.pid());
            advance(WorkspaceMutationController::titleSaveDelay + 1s);
        }
        EXPECT_EQ(savedTitles(browser), (std::vector<std::string>{"pull requests", "school timetable"}));
    }
}

}  // namespace window_title_tests
}  // namespace quorvane::testing
