#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/models/SettingsRootModel.h"

namespace quorvane {
namespace {

struct ScriptedOnboarding final : OnboardingRestarting {
    bool succeeds = true;
    int restarts = 0;
    bool restart() override {
        ++restarts;
        return succeeds;
    }
};

struct SettingsRootModelTest : ::testing::Test {
    SettingsRouter router;
    Observable<bool> isSwitching{false};
    Observable<bool> isUpdatingAssignment{false};
    ScriptedOnboarding onboarding;
    std::vector<std::string> opened;
    int activations = 0;
    SettingsRootModel root{{router, isSwitching, isUpdatingAssignment, onboarding, [this] { ++activations; },
                            [this](std::string_view id) { opened.emplace_back(id); }}};
    using Kind = SettingsRootModel::BannerKind;
};

TEST_F(SettingsRootModelTest, GuardBannerFollowsThePageReportsAndTheRouter) {
    EXPECT_EQ(root.banner().kind, Kind::none);

    root.reports().hasDraft.set(true);
    EXPECT_TRUE(router.hasUnappliedDraft().get());
    EXPECT_EQ(root.banner(), (SettingsRootModel::Banner{Kind::unsavedChanges, "You have unsaved changes."}));
    router.select(SettingsTab::rules);
    EXPECT_EQ(router.tab().get(), SettingsTab::general);
    EXPECT_EQ(root.banner(),
              (SettingsRootModel::Banner{Kind::unsavedChanges,
                                         "Save or discard your changes before leaving this page."}));

    // An operation with a refused change shows the progress row; the draft ending keeps its message.
    root.reports().hasOperation.set(true);
    router.select(SettingsTab::projects);
    EXPECT_EQ(root.banner(),
              (SettingsRootModel::Banner{
                  Kind::operation, "Wait for the current operation to finish before leaving this page."}));
    root.reports().hasDraft.set(false);
    EXPECT_EQ(root.banner().kind, Kind::operation);
    root.reports().hasOperation.set(false);
    EXPECT_EQ(root.banner().kind, Kind::none);
    EXPECT_FALSE(router.navigationMessage().get());

    // An operation without a refused change shows no banner.
    root.reports().hasOperation.set(true);
    EXPECT_EQ(root.banner().kind, Kind::none);
}

TEST_F(SettingsRootModelTest, DiscardEnabledTableAndDiscardClearsTheGuard) {
    struct Case {
        bool operation, live, switching, assignment, enabled;
    };
    const Case cases[] = {{false, false, false, false, true},
                          {true, false, false, false, false},
                          {false, true, false, false, false},
                          {false, false, true, false, false},
                          {false, false, false, true, false}};
    for (const Case& c : cases) {
        root.reports().hasOperation.set(c.operation);
        root.reports().isLiveLayoutUpdating.set(c.live);
        isSwitching.set(c.switching);
        isUpdatingAssignment.set(c.assignment);
        EXPECT_EQ(root.discardEnabled(), c.enabled);
    }
    root.reports().hasOperation.set(false);
    root.reports().isLiveLayoutUpdating.set(false);
    isSwitching.set(false);
    isUpdatingAssignment.set(false);

    root.reports().hasDraft.set(true);
    router.select(SettingsTab::rules);
    ASSERT_TRUE(router.navigationMessage().get());
    root.discardChanges();
    EXPECT_EQ(root.draftGeneration().get(), 1);
    EXPECT_FALSE(router.hasUnappliedDraft().get());
    EXPECT_FALSE(router.navigationMessage().get());
    EXPECT_EQ(root.banner().kind, Kind::none);
    router.select(SettingsTab::rules);  // the sidebar can change page at once
    EXPECT_EQ(router.tab().get(), SettingsTab::rules);
    // The rebuilt page reporting a draft again raises the guard again.
    root.reports().hasDraft.set(true);
    EXPECT_TRUE(router.hasUnappliedDraft().get());
}

TEST_F(SettingsRootModelTest, PendingFeedbackDraftOpensOnShowAndOnEveryChange) {
    // A draft handed over while no settings window exists opens when the window is first shown.
    FeedbackDraft crash;
    crash.message = "It crashed";
    SettingsRouter closedRouter;
    closedRouter.setPendingFeedbackDraft(crash);
    SettingsRootModel shown{{closedRouter, isSwitching, isUpdatingAssignment, onboarding, {}, {}}};
    EXPECT_FALSE(shown.showsFeedback().get());
    shown.openPendingFeedback();  // first shown
    EXPECT_TRUE(shown.showsFeedback().get());
    EXPECT_EQ(shown.feedbackDraft().get(), crash);
    EXPECT_FALSE(closedRouter.pendingFeedbackDraft().get());

    router.setPendingFeedbackDraft(crash);
    EXPECT_TRUE(root.showsFeedback().get());
    EXPECT_EQ(root.feedbackDraft().get(), crash);

    // While the sheet is open a new pending draft replaces the one in the form.
    FeedbackDraft other;
    other.message = "Another";
    other.category = FeedbackDraft::Category::idea;
    router.setPendingFeedbackDraft(other);
    EXPECT_EQ(root.feedbackDraft().get(), other);
    EXPECT_FALSE(router.pendingFeedbackDraft().get());

    // Closing the sheet keeps the draft; "Give feedback…" reopens it untouched; no pending draft: nothing.
    root.setShowsFeedback(false);
    root.openPendingFeedback();
    EXPECT_FALSE(root.showsFeedback().get());
    root.setShowsFeedback(true);
    EXPECT_EQ(root.feedbackDraft().get(), other);
}

TEST_F(SettingsRootModelTest, OnboardingRestartBlockersFailureAndSuccess) {
    root.reports().hasDraft.set(true);
    root.reports().hasOperation.set(true);
    EXPECT_EQ(root.onboardingRestartBlocker(),
              "Apply or discard your settings changes before restarting onboarding.");
    root.restartOnboarding();
    EXPECT_EQ(onboarding.restarts, 0);
    root.reports().hasDraft.set(false);
    EXPECT_EQ(root.onboardingRestartBlocker(),
              "Wait for the current workspace update to finish, then try again.");
    root.reports().hasOperation.set(false);
    isSwitching.set(true);
    EXPECT_TRUE(root.onboardingRestartBlocker());
    isSwitching.set(false);

    onboarding.succeeds = false;
    root.restartOnboarding();
    EXPECT_EQ(root.onboardingRestartError().get(),
              "Your setup progress couldn’t be saved. Check available disk space and try again.");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(activations, 0);
    root.dismissOnboardingRestartAlert();
    EXPECT_FALSE(root.onboardingRestartError().get());

    onboarding.succeeds = true;
    root.restartOnboarding();
    EXPECT_FALSE(root.onboardingRestartError().get());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(opened, (std::vector<std::string>{"onboarding"}));
}

TEST_F(SettingsRootModelTest, SidebarSearchTable) {
    struct Case {
        std::string query;
        std::vector<SettingsTab> mainRows;
        std::vector<SettingsTab> footerRows;
        bool noMatches;
    };
    const std::vector<SettingsTab> main{SettingsTab::general, SettingsTab::projects, SettingsTab::layouts,
                                        SettingsTab::rules};
    const Case cases[] = {
        {"", main, {SettingsTab::diagnostics}, false},
        {"SPLIT", {SettingsTab::layouts}, {}, false},
        {"health", {}, {SettingsTab::diagnostics}, false},
        {"   ", {}, {}, true},
        {" taskbar ", {SettingsTab::general}, {}, false},
        {"\nWindow\t", {SettingsTab::layouts, SettingsTab::rules}, {SettingsTab::diagnostics}, false},
        {"zzz", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        root.setSettingsSearch(c.query);
        const auto sidebar = root.sidebar();
        const auto tabs = [](const std::optional<SettingsSidebarSection>& section) {
            std::vector<SettingsTab> result;
            if (section)
                for (const auto& row : section->rows) result.push_back(row.tab);
            return result;
        };
        EXPECT_EQ(tabs(sidebar.main), c.mainRows);
        EXPECT_EQ(tabs(sidebar.footer), c.footerRows);
        EXPECT_EQ(sidebar.main.has_value(), !c.mainRows.empty());
        EXPECT_EQ(sidebar.showsNoMatches, c.noMatches);
        EXPECT_EQ(sidebar.showsClearButton, !c.query.empty());
    }
    root.setSettingsSearch("");
    const auto cleared = root.sidebar();
    ASSERT_TRUE(cleared.main);
    EXPECT_EQ(cleared.main->title, "Settings");
    EXPECT_TRUE(cleared.main->rows[0].isSelected);
    EXPECT_EQ(cleared.main->rows[2].symbol, std::nullopt);  // layouts draws its preset icon
    EXPECT_EQ(cleared.main->rows[2].title, "Window layouts");
}

}  // namespace
}  // namespace quorvane
