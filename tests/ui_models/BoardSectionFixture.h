#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardNotices.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane::testing {

// A ready application on the simulated desktop with one board over it, in virtual time; the board's
// hand-over to other windows is recorded in `steps`.
class BoardSectionFixture : public AppRuntimeSim {
protected:
    void SetUp() override {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        board = std::make_unique<ProjectBoardView>(
            *runtime, router, BoardNavigationActions{[this] { steps.push_back("open settings"); }}, false,
            false, nullptr);
    }
    void TearDown() override {
        board.reset();
        AppRuntimeSim::TearDown();
    }

    BoardWindowHandoff handoff() {
        return {[this] { steps.push_back("close board"); }, [this] { steps.push_back("activate"); }, {}};
    }

    SettingsRouter router;
    AppearancePreferenceSetting appearance{defaults};
    std::unique_ptr<ProjectBoardView> board;
    std::vector<std::string> steps;
};

}  // namespace quorvane::testing
