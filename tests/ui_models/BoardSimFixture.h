/*
 * Adds to the simulated application the steps that board tests repeat: starting it, listing a
 * window, assigning it and building a board. There is no `SetUp` here, so a test calls
 * `launchReady` itself before the helpers that reach through `runtime`. Helpers that start work
 * also advance virtual time, so their effect can be read once they return.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane::testing {

// The running application on the simulated desktop, ready, with helpers to give it windows and put them
// into projects: the board's models are tested over it in virtual time.
class BoardSim : public AppRuntimeSim {
protected:
    // A failed assertion leaves only this helper; the calling test carries on.
    void launchReady() {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    }

    // A window titled `title` of a new application, once discovery has listed it.
    WindowDescriptor addListedWindow(const std::string& title, SimWindow window = {}) {
        // The title replaces any title already in `window` and is the key for the lookup at the
        // end, so each window needs its own. "Notes" gives the application "App Notes" with the
        // identifier "org.example.Notes".
        window.title = title;
        SimApplication application;
        application.name = "App " + title;
        application.identifier = "org.example." + title;
        addWindow(std::move(window), std::move(application));
        runtime->discovery().refresh(true);
        advance(1s);
        return listed(title);
    }

    // Returns the first match. Without one it marks the test as failed and returns an empty
    // descriptor, so the test still runs on.
    WindowDescriptor listed(const std::string& title) {
        for (const WindowDescriptor& window : runtime->discovery().windows().get())
            if (window.title == title) return window;
        ADD_FAILURE() << "no listed window " << title;
        return {};
    }

    void assign(const WindowDescriptor& window, std::optional<ProjectID> project) {
        run(assignTask(*runtime, window, std::move(project)));
        advance(1s);
    }

    // The window and the project are taken by value because the coroutine keeps its own copies
    // while it is suspended. The runtime is only referred to and must outlive the task.
    static Task<void> assignTask(AppRuntimeController& runtime, WindowDescriptor window,
                                 std::optional<ProjectID> project) {
        const auto failure = co_await runtime.workspace().assignWindow(std::move(window), std::move(project));
        EXPECT_FALSE(failure.has_value());
    }

    static std::vector<std::string> titles(const std::vector<WindowDescriptor>& windows) {
        std::vector<std::string> result;
        // A window without a title gives an empty string, so the result keeps one entry for each
        // window.
        for (const WindowDescriptor& window : windows) result.push_back(window.title.value_or(""));
        return result;
    }

    std::unique_ptr<ProjectBoardView> makeBoard(bool placementOnly = false) {
        return std::make_unique<ProjectBoardView>(*runtime, router, std::nullopt, false, placementOnly,
                                                  nullptr);
    }

    SettingsRouter router;
    const ProjectID school{"school"};
    const ProjectID development{"development"};
};

}  // namespace quorvane::testing
