/*
 * Checks how the settings window's router lets a tab request through or refuses it with a message,
 * which of its properties notify, and how the tab texts and the stored appearance choice read.
 * Router tests drive the setters and select, then compare the observable values with the counters
 * of an observer subscribed to the same router. Flags have to be set before select, because select
 * reads them at the moment of the request. The appearance tests write to a simulated defaults
 * store and read the choice back through new setting objects on that store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimUserDefaults.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/SettingsRouter.h"

// The settings router's page guards and notifications, the tabs' texts and the stored appearance choice.
namespace quorvane {
namespace {

// Counts the notifications of every router property.
struct RouterObserver {
    // Subscribes to the five properties one by one. The getters hand out const references, so the
    // const has to be cast away to subscribe. Subscribing alone does not run a callback: the tests
    // below expect zero counts right after it.
    explicit RouterObserver(SettingsRouter& router) {
        // Turns a counter into a callback that ignores the new value and adds one. The callback
        // keeps a reference to the member, so an observer must stay at its address while it is
        // subscribed.
        const auto count = [this](int& counter) { return [&counter](const auto&) { ++counter; }; };
        connections.push_back(const_cast<Observable<SettingsTab>&>(router.tab()).subscribe(count(tab)));
        connections.push_back(
            const_cast<Observable<bool>&>(router.hasUnappliedDraft()).subscribe(count(draft)));
        connections.push_back(
            const_cast<Observable<bool>&>(router.hasPendingOperation()).subscribe(count(operation)));
        connections.push_back(const_cast<Observable<std::optional<std::string>>&>(router.navigationMessage())
                                  .subscribe(count(message)));
        connections.push_back(
            const_cast<Observable<std::optional<FeedbackDraft>>&>(router.pendingFeedbackDraft())
                .subscribe(count(feedback)));
    }
    int tab = 0, draft = 0, operation = 0, message = 0, feedback = 0;
    // Held next to the counters so that the subscriptions last as long as the observer does.
    std::vector<Connection> connections;
};

// A refused request leaves the tab alone and sets the message of the guard that refused it. With
// both flags set, only the operation's message appears.
TEST(SettingsRouterTest, SelectHonoursTheGuardsOperationFirst) {
    struct Case {
        const char* name;
        bool pendingOperation;
        bool unappliedDraft;
        SettingsTab requested;
        SettingsTab expectedTab;
        std::optional<std::string> expectedMessage;
    };
    const std::string operation = SettingsRouter::pendingOperationMessage;
    const std::string draft = SettingsRouter::unappliedDraftMessage;
    // A new router shows general, so general as the expected tab of a rules request means it was
    // refused. The last row asks for the tab already shown, which yields no message even with both
    // guards up.
    const std::vector<Case> cases{
        {"free", false, false, SettingsTab::rules, SettingsTab::rules, std::nullopt},
        {"operation", true, false, SettingsTab::rules, SettingsTab::general, operation},
        {"draft", false, true, SettingsTab::rules, SettingsTab::general, draft},
        {"both: the operation wins", true, true, SettingsTab::rules, SettingsTab::general, operation},
        {"same tab while guarded", true, true, SettingsTab::general, SettingsTab::general, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new router for each row keeps one row's message or tab from reaching the next.
        SettingsRouter router;
        router.setHasPendingOperation(c.pendingOperation);
        router.setHasUnappliedDraft(c.unappliedDraft);
        router.select(c.requested);
        EXPECT_EQ(router.tab().get(), c.expectedTab);
        EXPECT_EQ(router.navigationMessage().get(), c.expectedMessage);
    }
}

TEST(SettingsRouterTest, MessagesClearOnlyWhereTheyShould) {
    SettingsRouter router;
    router.setHasUnappliedDraft(true);
    router.select(SettingsTab::projects);
    ASSERT_EQ(router.navigationMessage().get(), SettingsRouter::unappliedDraftMessage);

    // Subscribed after the first refusal, so the counters cover only what follows; the message set
    // above is not counted.
    RouterObserver observed(router);
    // The tab already shown keeps the message.
    router.select(SettingsTab::general);
    EXPECT_EQ(router.navigationMessage().get(), SettingsRouter::unappliedDraftMessage);
    // Clearing the draft flag leaves it too.
    router.setHasUnappliedDraft(false);
    EXPECT_EQ(router.navigationMessage().get(), SettingsRouter::unappliedDraftMessage);
    EXPECT_EQ(observed.message, 0);
    // False for an operation flag that already is false still clears it, once.
    router.setHasPendingOperation(false);
    EXPECT_EQ(router.navigationMessage().get(), std::nullopt);
    EXPECT_EQ(observed.operation, 0);
    EXPECT_EQ(observed.message, 1);
    // The message is already empty here, so clearing it again must not notify and the count stays
    // at 1.
    router.setHasPendingOperation(false);
    EXPECT_EQ(observed.message, 1);

    // A successful change clears a message and then moves.
    router.setNavigationMessage("stale");
    // Both flags are false by now, so the request passes: the message is emptied and the tab moves
    // from general to diagnostics, one tab notification in total.
    router.select(SettingsTab::diagnostics);
    EXPECT_EQ(router.navigationMessage().get(), std::nullopt);
    EXPECT_EQ(router.tab().get(), SettingsTab::diagnostics);
    EXPECT_EQ(observed.tab, 1);
}

// Each setter compares with the stored value before notifying. The first feedback draft replaces
// an empty one and counts, the identical second one does not.
TEST(SettingsRouterTest, EqualValuesNotifyNobody) {
    SettingsRouter router;
    RouterObserver observed(router);
    FeedbackDraft draft;
    draft.message = "It crashed.";
    router.setPendingFeedbackDraft(draft);
    router.setPendingFeedbackDraft(draft);
    router.setTab(SettingsTab::general);
    router.setHasUnappliedDraft(false);
    router.setNavigationMessage(std::nullopt);
    router.select(SettingsTab::general);
    EXPECT_EQ(observed.feedback, 1);
    // Counters only go up, so a sum of zero proves that each of the four is zero.
    EXPECT_EQ(observed.tab + observed.draft + observed.operation + observed.message, 0);
    // Changing one flag makes the draft unequal to the stored one although its message is the
    // same, so the count goes from 1 to 2.
    draft.includesAppDetails = true;
    router.setPendingFeedbackDraft(draft);
    EXPECT_EQ(observed.feedback, 2);
}

TEST(SettingsTabTest, TabsInSidebarOrderWithTheirTexts) {
    const auto tabs = allCases<SettingsTab>();
    std::vector<std::string> titles;
    // Titles are collected in the order allCases returns, so reordering the tabs fails the
    // comparison just as renaming one does.
    for (const SettingsTab tab : tabs) titles.emplace_back(title(tab));
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Projects", "Window layouts", "App rules",
                                                "Diagnostics"}));
    EXPECT_EQ(symbolName(SettingsTab::layouts), std::nullopt);
    EXPECT_EQ(symbolName(SettingsTab::rules), "arrow.triangle.branch");
    EXPECT_EQ(subtitle(SettingsTab::rules), "Automatically send an app\u2019s windows to a project.");
    for (const SettingsTab tab : tabs) {
        const std::string keywords(searchKeywords(tab));
        SCOPED_TRACE(keywords);
        // Keywords are words separated by exactly one space, with none at either end, in
        // lower-case ASCII letters and digits. A new tab's keywords must keep to this form.
        EXPECT_EQ(keywords.find("  "), std::string::npos);
        EXPECT_NE(keywords.front(), ' ');
        EXPECT_NE(keywords.back(), ' ');
        for (const char c : keywords)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == ' ' || (c >= '0' && c <= '9'));
    }
}

TEST(AppearancePreferenceTest, ReadsStoresAndFallsBackToSystem) {
    struct Case {
        const char* name;
        // Empty leaves the key unset; a JSON value is stored as it is, which lets a row store a
        // boolean where a string is expected.
        std::optional<nlohmann::json> stored;
        AppearancePreference expected;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, AppearancePreference::system},
        {"unknown", "sepia", AppearancePreference::system},
        {"not a string", true, AppearancePreference::system},
        {"light", "light", AppearancePreference::light},
        {"dark", "dark", AppearancePreference::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimUserDefaults defaults;
        if (c.stored) defaults.setObject("appearancePreference", *c.stored);
        EXPECT_EQ(AppearancePreferenceSetting(defaults).get(), c.expected);
    }

    SimUserDefaults defaults;
    AppearancePreferenceSetting setting(defaults);
    int notified = 0;
    auto connection = const_cast<Observable<AppearancePreference>&>(setting.value())
                          .subscribe([&](const AppearancePreference&) { ++notified; });
    setting.set(AppearancePreference::dark);
    // Setting dark twice gives one notification, since the second call changes nothing.
    setting.set(AppearancePreference::dark);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(defaults.stringForKey("appearancePreference"), "dark");
    // A second setting object on the same store reads dark, so set wrote to the defaults and not
    // just to its own memory.
    EXPECT_EQ(AppearancePreferenceSetting(defaults).get(), AppearancePreference::dark);
}

// The second argument tells whether the desktop is dark. Light and dark are each tried against the
// opposite desktop, where following it would give the wrong answer.
TEST(AppearancePreferenceTest, DarknessFollowsTheDesktopOnlyForSystem) {
    EXPECT_FALSE(isDarkAppearance(AppearancePreference::light, true));
    EXPECT_TRUE(isDarkAppearance(AppearancePreference::dark, false));
    EXPECT_TRUE(isDarkAppearance(AppearancePreference::system, true));
    EXPECT_FALSE(isDarkAppearance(AppearancePreference::system, false));
}

}  // namespace
}  // namespace quorvane
