/*
 * Exercises four settings models through plain calls and compares the text, menus and drafts they
 * give back. The slider and picker reach their value through a getter and a setter bound to a
 * local variable, so a test sees both what was written and what the model then reads. The layout
 * editor reports through callbacks that a small rig records in two lists, one for slider
 * adjustments and one for explicit saves. Tables of cases cover the wording and validation rules,
 * and step-by-step sequences cover the state that builds up during a drag, a failed choice or a
 * live save.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimInstalledApplications.h"
#include "ui/models/ApplicationRuleEditorModel.h"
#include "ui/models/LayoutOptionSliderModel.h"
#include "ui/models/ProjectLayoutEditorModel.h"
#include "ui/models/SettingsApplicationPickerModel.h"

// The layout editor's slider, the rule editor's check, the application picker and the layout editor's
// draft handling, without widgets.
namespace quorvane {
namespace {

// The first half pins the words and the values where they change; the second half counts the
// writes a drag produces.
TEST(LayoutOptionSliderModelTest, NamesValuesInWordsAndWritesOncePerDrag) {
    struct Case {
        double value;
        double lower;
        double upper;
        std::optional<double> balanced;
        const char* word;
    };
    // Rows sit on both sides of a change of word. On 0 to 200, 29 is 14.5% of the range and reads
    // "A little", while 30 is exactly 15% and reads "Some". The 0.2 to 0.8 rows use size words
    // instead, and 0.5 is "Balanced" when that value is passed as the balanced one; without it the
    // same 0.5 reads "A little larger".
    const std::vector<Case> cases{
        {0, 0, 200, {}, "None"},
        {29, 0, 200, {}, "A little"},
        {30, 0, 200, {}, "Some"},
        {79, 0, 200, {}, "Some"},
        {80, 0, 200, {}, "More"},
        {140, 0, 200, {}, "Lots"},
        {0.2, 0.2, 0.8, 0.5, "Much smaller"},
        {0.3, 0.2, 0.8, 0.5, "Smaller"},
        {0.45, 0.2, 0.8, 0.5, "A little smaller"},
        {0.5, 0.2, 0.8, 0.5, "Balanced"},
        {0.5, 0.2, 0.8, {}, "A little larger"},
        {0.55, 0.2, 0.8, 0.5, "A little larger"},
        {0.7, 0.2, 0.8, 0.5, "Larger"},
        {0.8, 0.2, 0.8, 0.5, "Much larger"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutSliderValueLabel(c.value, c.lower, c.upper, c.balanced), c.word) << c.value;

    // Getter and setter share this variable, so a committed value becomes the one the next drag is
    // compared with.
    double value = 10;
    std::vector<double> writes;
    LayoutOptionSliderModel slider(
        {"Gap", 0, 200, 10, "None", "Lots", std::nullopt}, [&] { return value; },
        [&](double written) {
            writes.push_back(written);
            value = written;
        });
    slider.editingChanged(true);
    // During a drag the display follows every step, 20, 30, 40, while the stored value stays at
    // 10. Ending the drag writes the last step once.
    for (double step : {20.0, 30.0, 40.0}) slider.setDisplayedValue(step);
    EXPECT_EQ(slider.displayedValue(), 40);
    EXPECT_TRUE(writes.empty());
    slider.editingChanged(false);
    EXPECT_EQ(writes, std::vector<double>{40});

    // Back where it began: nothing written. Leaving the screen mid-drag commits once.
    slider.editingChanged(true);
    // The stored value is 40 by now. Going to 50 and back to 40 ends the drag with no difference
    // to save.
    slider.setDisplayedValue(50);
    slider.setDisplayedValue(40);
    slider.editingChanged(false);
    slider.editingChanged(true);
    slider.setDisplayedValue(60);
    // Committing stores 60 without waiting for the drag to end. The second call finds nothing
    // pending, so a screen that commits more than once on its way out does not write twice.
    slider.commitPendingValue();
    slider.commitPendingValue();
    EXPECT_EQ(writes, (std::vector<double>{40, 60}));
    // A change without a drag writes at once.
    slider.setDisplayedValue(70);
    // No editingChanged(false) followed the last drag, so this immediate write also shows that
    // committing the pending value ended the drag.
    EXPECT_EQ(writes.back(), 70);
}

// The edited rule has a different ID from the stored one, so an equal identifier counts as a
// second rule rather than as the rule itself.
TEST(ApplicationRuleEditorModelTest, RefusesUnstableIdentifiersAndASecondEnabledRule) {
    const Uuid existingID = Uuid::parse("11111111-1111-4111-8111-111111111111").value();
    const Uuid editedID = Uuid::parse("22222222-2222-4222-8222-222222222222").value();
    const std::vector<ApplicationRoutingRule> existing{
        {existingID, "org.example.Mail", ProjectID{"work"}, true}};
    struct Case {
        std::string identifier;
        bool enabled;
        std::optional<std::string> message;
    };
    const std::string choose = ApplicationRuleEditorModel::chooseApplicationText;
    const std::string duplicate = ApplicationRuleEditorModel::duplicateText;
    // A usable identifier has at least one dot, no empty part, no inner space and no "unknown."
    // prefix; blanks and newlines around it are tolerated. A duplicate is refused just when the
    // edited rule is enabled, and the comparison respects case, so "org.example.mail" may stand
    // beside "org.example.Mail".
    const std::vector<Case> cases{
        {"", true, choose},
        {"  \n", true, choose},
        {"mail", true, choose},
        {"a..b", true, choose},
        {"org.example.", true, choose},
        {".org.example", true, choose},
        {"org.exa mple", true, choose},
        {"unknown.org.example", true, choose},
        {"  org.example.Notes \n", true, std::nullopt},
        {"org.example.Mail", true, duplicate},
        {"org.example.Mail", false, std::nullopt},
        {"org.example.mail", true, std::nullopt},
    };
    for (const Case& c : cases) {
        ApplicationRuleEditorModel editor({editedID, c.identifier, ProjectID{"home"}, c.enabled}, existing);
        EXPECT_EQ(editor.validationMessage(), c.message) << c.identifier;
        // Message and result must agree: a finished rule exists exactly when there is no message,
        // so a caller can rely on either one.
        EXPECT_EQ(editor.finishedRule().has_value(), !c.message.has_value()) << c.identifier;
    }
    ApplicationRuleEditorModel trimmed({editedID, " org.example.Notes\n", ProjectID{"home"}, true}, existing);
    // The finished rule carries the trimmed identifier, not the text as typed.
    EXPECT_EQ(trimmed.finishedRule()->bundleIdentifier, "org.example.Notes");
    // The stored rule does not collide with itself.
    ApplicationRuleEditorModel itself(existing[0], existing);
    EXPECT_EQ(itself.validationMessage(), std::nullopt);
}

// Both pickers below are bound to the same identifier string, and the folder callback returns
// whatever `chosen` holds at that moment, which stands for the user's answer in the file dialog.
TEST(SettingsApplicationPickerModelTest, OffersDiscoveredApplicationsAndChoosesDesktopFiles) {
    SimInstalledApplications installed;
    installed.names["org.example.Mail"] = "Mail.app Client";
    installed.desktopFiles["/usr/share/applications/org.example.Notes.desktop"] = "org.example.Notes";
    EXPECT_EQ(applicationDisplayName("", installed), "Choose app…");
    // The ".app" is dropped even in the middle of a name: "Mail.app Client" becomes "Mail Client".
    // An identifier with no installed name, as in the next check, is shown as it is.
    EXPECT_EQ(applicationDisplayName("org.example.Mail", installed), "Mail Client");
    EXPECT_EQ(applicationDisplayName("x11.xterm", installed), "x11.xterm");

    std::string identifier;
    std::optional<std::filesystem::path> chosen;
    ApplicationFolders openedIn;
    SettingsApplicationPickerModel empty("App",
                                         {[&] { return identifier; }, [&](std::string v) { identifier = v; }},
                                         {}, installed, [&](const ApplicationFolders& folders) {
                                             openedIn = folders;
                                             return chosen;
                                         });
    EXPECT_EQ(empty.menuLabel(), "Choose app…");
    // With no discovered applications the menu is just the entry that opens the folders, without
    // the blank row that otherwise comes before it.
    EXPECT_EQ(empty.menuEntries(),
              (std::vector<ApplicationMenuEntry>{{"Choose an application…", {}, false}}));
    EXPECT_EQ(empty.identifierFieldLabel(), "App identifier");

    SettingsApplicationPickerModel picker(
        "App", {[&] { return identifier; }, [&](std::string v) { identifier = v; }},
        {"org.example.Mail", "x11.xterm"}, installed, [&](const ApplicationFolders& folders) {
            openedIn = folders;
            return chosen;
        });
    // Applications keep the order in which they were passed in. The one with an installed name
    // also carries its identifier in the fourth member, which stays at its default for x11.xterm.
    EXPECT_EQ(picker.menuEntries(), (std::vector<ApplicationMenuEntry>{
                                        {"Mail Client", "org.example.Mail", false, "org.example.Mail"},
                                        {"x11.xterm", "x11.xterm", false},
                                        {"", {}, true},
                                        {"Choose an application…", {}, false}}));
    // This path is not among the simulated desktop files, so no identifier can be found for it.
    // The bound identifier must stay empty and the error must appear.
    chosen = "/tmp/broken.desktop";
    picker.chooseFromApplications();
    EXPECT_EQ(openedIn, installed.folders);
    EXPECT_EQ(identifier, "");
    EXPECT_EQ(picker.selectionError(), SettingsApplicationPickerModel::selectionFailedText);
    chosen.reset();  // cancelled: nothing changes
    picker.chooseFromApplications();
    // The error of the failed choice before survives a cancel; it goes away with the next choice
    // that succeeds.
    EXPECT_TRUE(picker.selectionError().has_value());
    chosen = "/usr/share/applications/org.example.Notes.desktop";
    picker.chooseFromApplications();
    EXPECT_EQ(identifier, "org.example.Notes");
    EXPECT_FALSE(picker.selectionError().has_value());
    picker.select("org.example.Mail");
    // The label is worked out from the bound identifier, so selecting an entry is enough to change
    // it.
    EXPECT_EQ(picker.menuLabel(), "Mail Client");
}

// The saved state the editor tests start from. The four margins differ on purpose, so that merging
// them into one slider value can be seen: (10 + 20 + 30 + 40) / 4 = 25.
ProjectLayoutConfiguration savedLayout() {
    ProjectLayoutConfiguration configuration =
        ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"work"});
    configuration.outerMargins = {10, 20, 30, 40};
    return configuration;
}

// Holds an editor together with what it reported. The callbacks capture `this`, so a rig must stay
// where it was built and not be copied or moved.
struct EditorRig {
    EditorRig()
        : editor(savedLayout(), {[this](const ProjectLayoutDraft& draft) { adjusted.push_back(draft); },
                                 [this](const ProjectLayoutDraft& draft) { applied.push_back(draft); },
                                 {}}) {
        // Selection matters to the unsaved state: a slider's own change is left out of it during a
        // live save while the editor is selected, and counts again after deselection.
        editor.setSelected(true);
    }
    std::vector<std::string> sliderTitles() const {
        std::vector<std::string> titles;
        for (const auto& slider : editor.sliders()) titles.push_back(slider.title);
        return titles;
    }

    // Both lists are declared before the editor, so they exist before it is built and outlive it
    // when the rig is destroyed.
    std::vector<ProjectLayoutDraft> adjusted;
    std::vector<ProjectLayoutDraft> applied;
    ProjectLayoutEditorModel editor;
};

// The titles are compared in order, because the code further down picks sliders by index.
TEST(ProjectLayoutEditorModelTest, ShowsTheSlidersOfThePresetAndSetsAllMarginsAtOnce) {
    EditorRig rig;
    using Titles = std::vector<std::string>;
    const std::string gap = ProjectLayoutEditorModel::spacingTitle;
    const std::string edges = ProjectLayoutEditorModel::edgesTitle;
    const std::string size = ProjectLayoutEditorModel::sizeTitle;
    const std::vector<std::pair<LayoutPreset, Titles>> cases{
        {LayoutPreset::freeform, {}},
        {LayoutPreset::split, {gap, edges}},
        {LayoutPreset::masterAndStack, {gap, edges, size}},
        {LayoutPreset::grid, {gap, edges}},
        {LayoutPreset::focus, {edges}}};
    for (const auto& [preset, titles] : cases) {
        rig.editor.selectPreset(preset);
        EXPECT_EQ(rig.sliderTitles(), titles);
    }
    // Returns from the focus preset to the saved main-and-stack layout. Without this step there
    // would be one slider, and indexes 1 and 2 below would not exist.
    rig.editor.discardChanges();

    EXPECT_EQ(rig.editor.marginsValue(), 25);
    auto edgesSlider = rig.editor.sliderModel(rig.editor.sliders()[1]);
    EXPECT_EQ(edgesSlider.valueLabel(), "A little");
    // A drag writes once.
    edgesSlider.editingChanged(true);
    edgesSlider.setDisplayedValue(20);
    edgesSlider.setDisplayedValue(30);
    edgesSlider.editingChanged(false);
    // One drag gives one report, although it passed through two values. The draft holds numbers as
    // text, so 30 arrives as "30.0" in all four margins and the earlier differences between them
    // are gone.
    ASSERT_EQ(rig.adjusted.size(), 1u);
    for (const std::string* margin :
         {&rig.adjusted[0].top, &rig.adjusted[0].right, &rig.adjusted[0].bottom, &rig.adjusted[0].left})
        EXPECT_EQ(*margin, "30.0");
    EXPECT_EQ(rig.editor.sliderModel(rig.editor.sliders()[2]).valueLabel(), "A little larger");
}

// Two kinds of change share one draft: a preset choice, which waits for an explicit save, and
// slider numbers, which are saved as they move.
TEST(ProjectLayoutEditorModelTest, ExplicitEditsStayUnsavedAcrossALiveSliderSave) {
    EditorRig rig;
    EXPECT_EQ(rig.editor.statusText(), "");
    EXPECT_FALSE(rig.editor.canSave());

    rig.editor.selectPreset(LayoutPreset::grid);
    EXPECT_EQ(rig.editor.statusText(), "Unsaved changes");
    EXPECT_TRUE(rig.editor.canSave());
    EXPECT_TRUE(rig.editor.canDiscard());

    // A slider after the preset edit: the live save takes only the numbers.
    rig.editor.writeNumber(ProjectLayoutEditorModel::NumberField::innerGap, 40);
    rig.editor.setLiveUpdating(true);
    EXPECT_EQ(rig.editor.statusText(), "Saving automatically…");
    EXPECT_TRUE(rig.editor.hasUnsavedChanges());
    // Builds what a live save would store: the gap of 40 on top of the saved configuration. The
    // preset is therefore still main-and-stack, although the draft already says grid.
    ProjectLayoutConfiguration saved =
        rig.editor.draft().sliderConfiguration(rig.editor.configuration()).value();
    EXPECT_EQ(saved.preset, LayoutPreset::masterAndStack);
    // Handing the saved configuration back must not reset the draft. The gap now matches what is
    // stored, the grid choice does not, and so the status returns to unsaved.
    rig.editor.setConfiguration(saved);
    rig.editor.setLiveUpdating(false);
    EXPECT_EQ(rig.editor.draft().innerGap, "40.0");
    EXPECT_EQ(rig.editor.draft().preset, LayoutPreset::grid);
    EXPECT_EQ(rig.editor.statusText(), "Unsaved changes");

    // On an unchanged draft the slider's own change does not count while it saves.
    rig.editor.discardChanges();
    rig.editor.writeNumber(ProjectLayoutEditorModel::NumberField::ratio, 0.7);
    rig.editor.setLiveUpdating(true);
    EXPECT_FALSE(rig.editor.hasUnsavedChanges());
    // Live updating is still on here. Deselecting alone makes the 0.7 count as unsaved, so it can
    // still be saved explicitly.
    rig.editor.setSelected(false);
    EXPECT_TRUE(rig.editor.hasUnsavedChanges());

    rig.editor.saveChanges();
    ASSERT_EQ(rig.applied.size(), 1u);
    EXPECT_EQ(rig.applied[0].ratio, "0.7");
}

// Adding from the picker and typing by hand follow different rules: adding skips a duplicate
// quietly, while a typed duplicate stays in the text and makes the draft invalid.
TEST(ProjectLayoutEditorModelTest, AddsFloatingApplicationsOnceAndRefusesBadLists) {
    EditorRig rig;
    struct Case {
        std::string before;
        std::string after;
    };
    // The separator ", " is added only after existing text that is not blank. The last row shows
    // that an application already listed is recognised across a newline and spaces, and that the
    // text is then left exactly as typed.
    const std::vector<Case> cases{
        {"", "org.example.Mail"},
        {"  ", "  org.example.Mail"},
        {"org.example.Notes", "org.example.Notes, org.example.Mail"},
        {"org.example.Notes,\n  org.example.Mail ", "org.example.Notes,\n  org.example.Mail "}};
    for (const Case& c : cases) {
        rig.editor.setFloatingApplications(c.before);
        rig.editor.addFloatingApplication("org.example.Mail");
        EXPECT_EQ(rig.editor.draft().floatingApplications, c.after);
    }
    rig.editor.setFloatingApplications("org.example.Mail, org.example.Mail");
    EXPECT_FALSE(rig.editor.draftIsValid());
    EXPECT_FALSE(rig.editor.canSave());
    // The "unknown." prefix is refused here as it is in the rule editor.
    rig.editor.setFloatingApplications("unknown.42");
    EXPECT_FALSE(rig.editor.draftIsValid());
    rig.editor.setFloatingApplications("org.example.Mail");
    rig.editor.setPrimaryApplication("org.example.Notes");
    EXPECT_TRUE(rig.editor.canSave());
    // "Any app" is stored as an empty primary application, not as a special name.
    rig.editor.useAnyApp();
    EXPECT_EQ(rig.editor.draft().primaryApplication, "");
}

}  // namespace
}  // namespace quorvane
