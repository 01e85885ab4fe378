/*
 * Checks the inspector's table rows and layout participation against a live project store, after
 * plain text checks that need no application. The fixture builds its table context from the
 * runtime at every call, so a row or participation reflects what the store holds at that moment.
 * Tests launch first, add listed windows, assign them to projects, then read the result. The last
 * test goes the other way and writes through the control model, whose work finishes only once the
 * main loop is driven.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardSimFixture.h"
#include "ui/models/WindowLayoutControlModel.h"
#include "ui/models/WindowTableRow.h"
#include "ui/models/WorkspaceInspectorModel.h"

// The rows of the inspector's window table and the layout participation control, over the running
// application on the simulated desktop.
namespace quorvane::testing {
namespace {

TEST(WindowTableRowTexts, TitlesAndStates) {
    // A missing and an empty title both read "Untitled", while one made of blanks gets a different
    // text. A title that looks like a path is withheld, so "notes/plan.txt" never reaches the row.
    const struct {
        std::optional<std::string> title;
        std::string expected;
    } titles[] = {
        {std::nullopt, "Untitled"}, {"", "Untitled"},
        {"   ", "Untitled window"}, {"notes/plan.txt", "Window title hidden for privacy"},
        {"Plan", "Plan"},
    };
    for (const auto& c : titles) {
        WindowDescriptor window;
        window.title = c.title;
        EXPECT_EQ(windowRowTitle(window), c.expected) << c.title.value_or("<none>");
    }
    WindowDescriptor window;
    EXPECT_EQ(windowStateText(window), "Visible");
    window.isFocused = true;
    EXPECT_EQ(windowStateText(window), "Focused");
    // isFocused is still set here, so this also shows that minimised outranks focused.
    window.isMinimized = true;
    EXPECT_EQ(windowStateText(window), "Minimized");
}

class WindowTableRowTest : public BoardSim {
protected:
    // Take the row again after changing an assignment or layout; one made earlier keeps its old
    // texts. The final true enables the project cell, and the routed context further down passes
    // false to see it disabled.
    WindowTableRow row(const WindowDescriptor& window) {
        const auto& state = runtime->workspace().state();
        const WindowTableContext context{runtime->projectStore(), state.settledDisplaySnapshot.get(),
                                         state.routingDiagnostics.get(), platform.ownProcessIdentifier, true};
        return makeWindowTableRow(window, context);
    }
    WindowLayoutParticipation participation(const WindowDescriptor& window) {
        return windowLayoutParticipation(window, runtime->projectStore(), platform.ownProcessIdentifier);
    }
    // Replaces the preset and the whole floating list of the school project, so calling it without
    // a list clears what an earlier case stored. It has to return void because ASSERT_FALSE leaves
    // the function with a plain return.
    void setLayout(LayoutPreset preset, std::vector<std::string> floating = {}) {
        ProjectLayoutConfiguration configuration = ProjectLayoutConfiguration::defaultConfiguration(school);
        // A stored configuration replaces the default, so its other settings are carried over into
        // the update.
        for (const auto& stored : runtime->projectStore().projectLayouts().get())
            if (stored.projectID == school) configuration = stored;
        configuration.preset = preset;
        configuration.floatingApplicationBundleIdentifiers = std::move(floating);
        // The store returns an error when it refuses the update, so an empty result means success.
        ASSERT_FALSE(runtime->projectStore().updateProjectLayout(configuration).has_value());
    }
};

TEST_F(WindowTableRowTest, ProjectCellNamesTheProjectAndTheOriginOfItsRecord) {
    launchReady();
    const WindowDescriptor unbound = addListedWindow("Loose");
    const WindowDescriptor manual = addListedWindow("Mail");
    const WindowDescriptor excluded = addListedWindow("Chat");
    assign(manual, school);
    // Assigning no project still leaves a record, unlike never assigning at all. Both windows show
    // no current project, but only this one has an origin text, "Manual Unassigned exclusion".
    assign(excluded, std::nullopt);

    const WindowTableRow loose = row(unbound);
    EXPECT_EQ(loose.currentProject, std::nullopt);
    EXPECT_EQ(loose.originText, std::nullopt);
    EXPECT_EQ(loose.projectMenuHelp, "Set the project for App Loose: Loose");
    EXPECT_EQ(loose.layout.sentence, "Unassigned: no project layout.");
    EXPECT_FALSE(loose.layout.hasProjectRecord);

    const WindowTableRow mail = row(manual);
    ASSERT_TRUE(mail.currentProject.has_value());
    EXPECT_EQ(mail.currentProject->id, school);
    EXPECT_EQ(mail.originText, "Manual override");
    EXPECT_TRUE(mail.layout.hasProjectRecord);
    EXPECT_EQ(mail.layout.accessibilityLabel, "Layout participation for App Mail, Mail");

    const WindowTableRow chat = row(excluded);
    EXPECT_EQ(chat.currentProject, std::nullopt);
    EXPECT_EQ(chat.originText, "Manual Unassigned exclusion");
    EXPECT_EQ(chat.layout.sentence, "Unassigned: no project layout.");

    // The routing line is the workspace's routing text of that window, when it has one.
    EXPECT_EQ(mail.routingText, "Automatic routing is off; existing assignments remain unchanged.");
    const std::optional<DisplayTopologySnapshot> noDisplays;
    // Only the manual window has an entry, so the unbound one must come back without routing text
    // instead of with an empty or borrowed one.
    const std::unordered_map<WindowIdentifier, std::string> routing{{manual.id, "Routed by the Mail rule"}};
    const WindowTableContext routed{runtime->projectStore(), noDisplays, routing,
                                    platform.ownProcessIdentifier, false};
    EXPECT_EQ(makeWindowTableRow(manual, routed).routingText, "Routed by the Mail rule");
    EXPECT_EQ(makeWindowTableRow(unbound, routed).routingText, std::nullopt);
    EXPECT_FALSE(makeWindowTableRow(manual, routed).projectCellEnabled);

    EXPECT_EQ(mail.state, "Visible");
    EXPECT_EQ(mail.frame, manual.frameDescription());
    EXPECT_EQ(mail.processIdentifier, std::to_string(manual.processIdentifier));
    EXPECT_FALSE(mail.isSessionOnly);
}

TEST_F(WindowTableRowTest, ParticipationSentenceFollowsOverridePresetAndFloatingApplications) {
    launchReady();
    const WindowDescriptor window = addListedWindow("Mail");
    assign(window, school);
    ProjectStore& store = runtime->projectStore();
    // The window's own override is asked first, then the application's floating default, then the
    // preset. With the application floating, master and stack reads "Floating by application
    // default.", while the tiled override on grid brings the window back to "Eligible for Grid."
    const struct {
        LayoutPreset preset;
        bool floatsApplication;
        WindowLayoutOverride override_;
        std::string sentence;
    } cases[] = {
        {LayoutPreset::freeform, false, WindowLayoutOverride::automatic,
         "Keep my layout: remembers user placement."},
        {LayoutPreset::split, false, WindowLayoutOverride::automatic, "Eligible for Side by side."},
        {LayoutPreset::masterAndStack, true, WindowLayoutOverride::automatic,
         "Floating by application default."},
        {LayoutPreset::masterAndStack, true, WindowLayoutOverride::floating, "Floating by window override."},
        {LayoutPreset::grid, true, WindowLayoutOverride::tiled, "Eligible for Grid."},
        {LayoutPreset::focus, false, WindowLayoutOverride::floating, "Floating by window override."},
    };
    for (const auto& c : cases) {
        // Both the layout and the override are written for every case, so nothing carries over
        // from the case before.
        setLayout(c.preset, c.floatsApplication ? std::vector<std::string>{window.bundleIdentifier}
                                                : std::vector<std::string>{});
        ASSERT_FALSE(store.setLayoutOverride(window.id, c.override_).has_value());
        const auto shown = participation(window);
        EXPECT_EQ(shown.sentence, c.sentence)
            << static_cast<int>(c.preset) << " " << static_cast<int>(c.override_);
        // The picker shows the stored override, not its effect: it stays automatic even where the
        // sentence says the application floats.
        EXPECT_EQ(shown.shown, c.override_);
    }

    // An exclusion wins over every override.
    WindowDescriptor frameless = window;
    // The last case left a floating override on this identifier, so the sentence would otherwise
    // be "Floating by window override." Only this copy loses its frame.
    frameless.frame.reset();
    EXPECT_EQ(participation(frameless).sentence,
              message(WindowEligibilityExclusion{WindowEligibilityExclusion::Kind::missingFrame}));
}

TEST_F(WindowTableRowTest, ParticipationApplyStoresTheOverrideOrReportsTheFailure) {
    launchReady();
    const WindowDescriptor window = addListedWindow("Mail");
    assign(window, school);
    auto control = WindowLayoutControlModel::make(main, runtime->collaborators().workspace);
    // The picker needs both the caller's permission, passed first, and no apply in progress; the
    // check after the apply call covers the second condition.
    EXPECT_TRUE(control->pickerEnabled(true, participation(window)));
    EXPECT_FALSE(control->pickerEnabled(false, participation(window)));

    control->applyParticipation(window, WindowLayoutOverride::floating);
    // The flag is already up when applyParticipation returns, before the loop is driven, which
    // keeps a second choice from being made meanwhile.
    EXPECT_TRUE(control->isApplying().get());
    EXPECT_FALSE(control->pickerEnabled(true, participation(window)));
    drive([&] { return !control->isApplying().get(); });
    EXPECT_FALSE(control->isApplying().get());
    EXPECT_EQ(control->errorMessage().get(), std::nullopt);
    EXPECT_EQ(participation(window).shown, WindowLayoutOverride::floating);

    // A window that is gone cannot take an override.
    WindowDescriptor gone = window;
    // The changed hash makes an identifier that no listed window has, while the rest of the
    // descriptor stays plausible.
    gone.id.accessibilityElementHash += 999;
    control->applyParticipation(gone, WindowLayoutOverride::tiled);
    drive([&] { return !control->isApplying().get(); });
    EXPECT_FALSE(control->isApplying().get());
    ASSERT_TRUE(control->errorMessage().get().has_value());
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(control->errorMessage().get()->rfind(WindowLayoutControlModel::failureLeadIn, 0), 0u);
}

}  // namespace
}  // namespace quorvane::testing
