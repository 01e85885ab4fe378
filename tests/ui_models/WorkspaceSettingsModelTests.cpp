/*
 * Runs the settings model over a simulated board application, with virtual time standing in for
 * saves and window arrangements. Each test launches the runtime, makes a page, acts on it as a
 * user would, and then calls advance so the queued work can finish before it reads the project
 * store. The page reports unsaved drafts and live slider saves into one reporting object owned by
 * the fixture, which is how the tests see what a surrounding window would see. Store contents and
 * page messages are checked separately, because a change can be shown before it is saved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "BoardSimFixture.h"
#include "platform/sim/SimInstalledApplications.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/models/WorkspaceSettingsModel.h"

// The rules and layouts page's model over the running application on the simulated desktop.
namespace quorvane::testing {
namespace {

using Section = WorkspaceSettingsModel::SectionKind;

class WorkspaceSettingsPage : public BoardSim {
protected:
    // Every page made here gets the address of the same reports object, so flags set by one page
    // are visible to the next. That sharing is what the closing-page check relies on.
    std::shared_ptr<WorkspaceSettingsModel> makePage(Section section = Section::all) {
        return WorkspaceSettingsModel::create({*runtime, main, clock, uuids, installed}, section, &reports);
    }
    // A plain file where the workspace folder was: every save fails.
    void breakSaves() {
        // The folder has to go first, since a file cannot be created at a path that is still a
        // directory. The temporary stream closes at the end of its statement, so the file exists
        // before the next save is tried.
        std::filesystem::remove_all(temporary.path());
        std::ofstream(temporary.path()) << "not a folder";
    }
    // Keeps the store's order, because the tests compare positions as well as contents.
    std::vector<std::string> storedIdentifiers() const {
        std::vector<std::string> identifiers;
        for (const auto& rule : runtime->projectStore().applicationRules().get())
            identifiers.push_back(rule.bundleIdentifier);
        return identifiers;
    }
    ProjectLayoutConfiguration layout(const ProjectID& project) const {
        for (const auto& configuration : runtime->projectStore().projectLayouts().get())
            if (configuration.projectID == project) return configuration;
        // Records a failure without stopping the test, then hands back a default configuration, so
        // a missing project shows up here as well as in the caller's comparison.
        ADD_FAILURE() << "no layout";
        return {};
    }

    SimInstalledApplications installed;
    SettingsPageReporting reports;
};

TEST_F(WorkspaceSettingsPage, SectionsShowTheirPartsAndNothingRunsBeforeTheRuntimeIsReady) {
    build();
    // Made after build but before launchReady, so the page has a runtime to refer to that cannot
    // yet accept work.
    auto early = makePage();
    EXPECT_EQ(early->statusLine(), WorkspaceSettingsModel::StatusLine::notReady);
    EXPECT_TRUE(early->layoutsPartDisabled());
    EXPECT_TRUE(early->rulesPartDisabled());
    // The request is dropped, not queued: no action starts and no message is left behind.
    early->arrangeWindowsNow();
    EXPECT_FALSE(early->isPerformingAction());
    EXPECT_FALSE(early->actionMessage().has_value());
    early.reset();

    launchReady();
    struct Case {
        Section section;
        bool title, rules, divider, layouts;
    };
    // The divider and the title appear only when both parts share the page; a page for a single
    // part shows just that part.
    for (const Case& c :
         {Case{Section::all, true, true, true, true}, Case{Section::rules, false, true, false, false},
          Case{Section::layouts, false, false, false, true}}) {
        const auto page = makePage(c.section);
        EXPECT_EQ(page->showsTitle(), c.title);
        EXPECT_EQ(page->showsRules(), c.rules);
        EXPECT_EQ(page->showsDivider(), c.divider);
        EXPECT_EQ(page->showsLayouts(), c.layouts);
        EXPECT_EQ(page->showsDiagnostics(), c.section == Section::all);
    }
    const auto page = makePage();
    EXPECT_EQ(page->statusLine(), WorkspaceSettingsModel::StatusLine::none);
    // Added in reverse alphabetical order, so the expected list proves that the page sorts instead
    // of echoing the order of arrival.
    addListedWindow("Beta");
    addListedWindow("Alpha");
    EXPECT_EQ(page->applications(), (std::vector<std::string>{"org.example.Alpha", "org.example.Beta"}));

    // Two presses run one arrangement.
    page->arrangeWindowsNow();
    page->arrangeWindowsNow();
    // Checked before time advances, while the arrangement is still in flight. The finished message
    // and the cleared flag can only be seen after the advance.
    EXPECT_TRUE(page->isPerformingAction());
    EXPECT_EQ(page->statusLine(), WorkspaceSettingsModel::StatusLine::waiting);
    advance(1s);
    EXPECT_FALSE(page->isPerformingAction());
    EXPECT_EQ(page->actionMessage(),
              "Finished arranging. Check the project board for any windows that couldn’t be moved.");
    EXPECT_FALSE(page->actionFailed());
}

TEST_F(WorkspaceSettingsPage, RulesAreEditedAddedLastRemovedAndAFailedSaveShowsTheRedLine) {
    launchReady();
    const auto page = makePage(Section::rules);
    EXPECT_FALSE(page->canApplyRules());
    EXPECT_EQ(page->rulesDetailText(),
              runtime->projectStore().automaticRoutingEnabled().get()
                  ? "Rules apply to new windows. You can also apply them to open windows below."
                  : "Turn on automatic assignment to use these rules.");

    // Takes one rule through the whole editor path. The ASSERT inside returns from the lambda
    // only, not from the test, and the advance lets the save land before the next rule is added.
    const auto add = [&](const std::string& identifier) {
        page->addRule();
        ASSERT_NE(page->ruleEditor(), nullptr);
        EXPECT_TRUE(reports.hasDraft.get());
        EXPECT_TRUE(page->ruleEditor()->rule().isEnabled);
        EXPECT_EQ(page->ruleEditor()->rule().projectID, runtime->projectStore().activeProjectID().get());
        page->ruleEditor()->rule().bundleIdentifier = identifier;
        page->saveRuleEditor();
        advance(1s);
    };
    add("org.example.Mail");
    // The surrounding spaces are trimmed on saving: the store ends up with "org.example.Notes".
    add(" org.example.Notes ");
    EXPECT_EQ(storedIdentifiers(), (std::vector<std::string>{"org.example.Mail", "org.example.Notes"}));
    EXPECT_EQ(page->actionMessage(), "Rule saved. Existing assignments are unchanged.");
    EXPECT_FALSE(page->isEditingRule());
    EXPECT_FALSE(reports.hasDraft.get());

    // An edited rule moves to the end.
    const auto rows = page->ruleRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].applicationName, "org.example.Mail");
    page->editRule(rows[0].rule.id);
    page->addRule();  // refused while the editor is open
    // Nothing was changed in the editor, yet saving still moves the rule: Mail, Notes becomes
    // Notes, Mail.
    page->saveRuleEditor();
    advance(1s);
    EXPECT_EQ(storedIdentifiers(), (std::vector<std::string>{"org.example.Notes", "org.example.Mail"}));

    page->setRuleEnabled(rows[0].rule.id, false);
    advance(1s);
    // Index 1 is Mail, which was rows[0] in the copy but now sits last in the store.
    EXPECT_FALSE(runtime->projectStore().applicationRules().get()[1].isEnabled);
    page->removeRule(rows[1].rule.id);
    advance(1s);
    EXPECT_EQ(storedIdentifiers(), (std::vector<std::string>{"org.example.Mail"}));
    EXPECT_EQ(page->actionMessage(), "Rule removed. Existing assignments are unchanged.");

    // A failing save keeps the editor open and shows the failure line.
    breakSaves();
    page->addRule();
    page->ruleEditor()->rule().bundleIdentifier = "org.example.Calendar";
    page->saveRuleEditor();
    advance(1s);
    EXPECT_TRUE(page->isEditingRule());
    EXPECT_TRUE(page->actionFailed());
    const std::string message = page->actionMessage().value_or("");
    EXPECT_TRUE(message.starts_with("Could not complete or save this change. ")) << message;
    EXPECT_TRUE(message.ends_with(" Review recovery save status before retrying.")) << message;
}

TEST_F(WorkspaceSettingsPage, ASliderSavesLiveAndAnExplicitSaveNamesTheProject) {
    launchReady();
    const auto page = makePage(Section::layouts);
    page->pageAppeared();
    const ProjectID project = page->selectedProject();
    ProjectLayoutEditorModel* editor = page->editor(project);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isSelected());

    // A slider value is saved without a call to saveChanges. While that save runs, the header is
    // locked, but the layouts part stays usable so the slider can go on moving.
    editor->writeNumber(ProjectLayoutEditorModel::NumberField::innerGap, 40);
    EXPECT_TRUE(reports.isLiveLayoutUpdating.get());
    EXPECT_TRUE(page->layoutHeaderDisabled());
    EXPECT_EQ(page->statusLine(), WorkspaceSettingsModel::StatusLine::none);
    EXPECT_FALSE(page->layoutsPartDisabled());
    advance(1s);
    EXPECT_FALSE(reports.isLiveLayoutUpdating.get());
    EXPECT_EQ(layout(project).innerGap, 40);
    EXPECT_EQ(editor->statusText(), "");

    // A preset, unlike a slider, stays a draft until saveChanges, and the project picker is locked
    // for as long as the draft is pending.
    editor->selectPreset(LayoutPreset::grid);
    EXPECT_TRUE(page->projectPickerDisabled());
    editor->saveChanges();
    advance(1s);
    EXPECT_EQ(layout(project).preset, LayoutPreset::grid);
    EXPECT_EQ(page->actionMessage(), page->projectName(project) + " layout saved.");
    EXPECT_FALSE(page->projectPickerDisabled());

    // A page closed while its slider saves no longer reports to the window's next page.
    page->editor(project)->writeNumber(ProjectLayoutEditorModel::NumberField::innerGap, 60);
    page->pageClosed();
    // Stands in for a second page sharing the reports. If the closed page still reported when its
    // save finished, it would overwrite this flag; the gap of 60 shows that the save itself was
    // not cancelled.
    reports.hasDraft.set(true);  // the next page's draft
    advance(1s);
    EXPECT_TRUE(reports.hasDraft.get());
    EXPECT_EQ(layout(project).innerGap, 60);
}

TEST_F(WorkspaceSettingsPage, ALiveSaveWaitsAtTheGateBehindAProjectSwitch) {
    launchReady();
    addListedWindow("Alpha");
    const auto page = makePage(Section::layouts);
    page->pageAppeared();
    const ProjectID project = page->selectedProject();
    const ProjectID other = project == school ? development : school;
    // Gets one entry for each time the layouts are published, telling whether a project switch was
    // under way at that moment.
    std::vector<bool> switchingWhenSaved;
    auto saved = runtime->projectStore().subscribe(
        runtime->projectStore().projectLayouts(),
        [&](const auto&) { switchingWhenSaved.push_back(runtime->workspace().state().isSwitching.get()); });

    auto lease = std::make_shared<GeometryWriteLease>();
    spawn(main, runtime->workspace().switchProject(other, std::nullopt, std::move(lease)));
    // Runs the switch as far as it goes without virtual time passing, which leaves it half done.
    // The assertion below makes sure the slider write really lands inside the switch.
    main.runUntilIdle();
    ASSERT_TRUE(runtime->workspace().state().isSwitching.get());
    page->editor(project)->writeNumber(ProjectLayoutEditorModel::NumberField::innerGap, 50);
    EXPECT_TRUE(page->liveLayouts().isUpdating().get());
    advance(5s);
    EXPECT_FALSE(page->liveLayouts().isUpdating().get());
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), other);
    EXPECT_EQ(layout(project).innerGap, 50);
    // A single false means the layouts were published once, after the switch had ended. A save
    // that slipped in during the switch would have recorded true.
    EXPECT_EQ(switchingWhenSaved, std::vector<bool>{false});
    EXPECT_EQ(page->liveLayouts().errorMessage().get(), std::nullopt);
}

}  // namespace
}  // namespace quorvane::testing
