/*
 * Runs the step that assigns already open windows to projects, on the whole simulated application.
 * Windows are opened before launch, discovered by the runtime, filtered to those without a project
 * and handed to the adoption model. A test then picks a destination per application and runs the
 * assignment as a coroutine while virtual time moves. Results are checked in the model and, for a
 * full run, in the project store as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/OnboardingAdoption.h"
#include "ui/models/OnboardingAdoptionCandidates.h"

// The applications step on the whole application in virtual time.
namespace quorvane::testing {
namespace {

// Wraps the model's task so the caller can see it finish. `adoption` and `done` are references and
// must outlive the coroutine; the workspace is held by value and stays alive with it.
Task<void> assign(OnboardingAdoption& adoption, std::shared_ptr<WorkspaceController> workspace, bool& done) {
    co_await adoption.assignSelected(std::move(workspace));
    done = true;
}

class OnboardingAdoptionTest : public AppRuntimeSim {
protected:
    OnboardingAdoption adoption;
    // The editor windows in the order they were added, so a test can close a particular one.
    std::vector<AccessibilityElement> editors;

    // Three editor windows and one mail window, open before launch.
    void launchWithWindows() {
        // The applications differ in window count, three against one, so grouping and counts can
        // be told apart.
        SimApplication editor;
        editor.identifier = "org.example.editor";
        editor.name = "Editor";
        auto builder = desktop.addApplication(editor);
        for (int i = 0; i < 3; ++i) builder.addWindow(SimWindow{});
        for (int i = 0; i < 3; ++i) editors.push_back(builder.window(static_cast<std::size_t>(i)));
        SimApplication mail;
        mail.identifier = "org.example.mail";
        mail.name = "Mail";
        desktop.addApplication(mail).addWindow(SimWindow{});
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        const auto& store = runtime->projectStore();
        // The predicate says whether a window already belongs to a project. None does on this
        // fresh start, so all four windows become candidates.
        adoption.refresh(onboardingAdoptionCandidates(
            runtime->discovery().managedWindows().get(),
            [&](const WindowIdentifier& id) { return store.projectID(id).has_value(); }, -1));
    }
    void runAssign() {
        // Set by the coroutine when it ends. Time advances in 10 ms steps, at most 1000 of them,
        // so a run that hangs fails after 10 virtual seconds instead of blocking the test.
        bool done = false;
        spawn(main, assign(adoption, runtime->collaborators().workspace, done));
        for (int step = 0; step < 1000 && !done; ++step) advance(10ms);
        ASSERT_TRUE(done);
    }
    // One entry per offered window, repeats included, so the result shows how many windows of an
    // application are left.
    std::vector<std::string> bundles() const {
        std::vector<std::string> out;
        for (const WindowDescriptor& window : adoption.windows()) out.push_back(window.bundleIdentifier);
        return out;
    }
};

// The unit of choice is the application, the unit of assignment is the window: one destination
// moves three windows.
TEST_F(OnboardingAdoptionTest, OneApplicationsThreeWindowsAreAssignedAndTheOtherStaysOffered) {
    launchWithWindows();
    ASSERT_EQ(adoption.windows().size(), 4u);
    EXPECT_EQ(adoption.sections(),
              (std::vector<OnboardingAdoption::Section>{{"org.example.editor", "Editor", "3 windows"},
                                                        {"org.example.mail", "Mail", "1 window"}}));
    // Assigning needs a chosen destination and also a true argument; neither is enough alone.
    EXPECT_FALSE(adoption.canAssign(true));
    const ProjectID project = runtime->projectStore().projects().get().front().id;
    adoption.setDestination("org.example.editor", project);
    EXPECT_TRUE(adoption.canAssign(true));
    EXPECT_FALSE(adoption.canAssign(false));

    runAssign();
    EXPECT_EQ(adoption.message(), "Assigned 3 windows. Review the project board or continue setup.");
    EXPECT_EQ(bundles(), std::vector<std::string>{"org.example.mail"});
    // Chosen destinations are cleared after a run, so a second run cannot repeat them.
    EXPECT_TRUE(adoption.destinations().empty());
    EXPECT_FALSE(adoption.isWorking());
    // Looks the windows up again through discovery, so this tests what the store holds rather than
    // what the model reports.
    for (const WindowDescriptor& window : runtime->discovery().managedWindows().get()) {
        if (window.bundleIdentifier == "org.example.editor") {
            EXPECT_EQ(runtime->projectStore().projectID(window.id), project);
        }
    }
}

TEST_F(OnboardingAdoptionTest, AWindowGoneSinceTheListWasBuiltEndsTheRunWithThePartialCount) {
    launchWithWindows();
    adoption.setDestination("org.example.editor", runtime->projectStore().projects().get().front().id);
    // Closes the second of the three after the list was built; the model still offers it.
    desktop.destroyWindow(editors[1]);
    runAssign();
    // The first window is assigned, the second fails and the run stops there, leaving the third
    // untried. Hence a count of 1, and two editor windows still listed below next to the mail
    // window.
    EXPECT_EQ(
        adoption.message(),
        "1 assignment completed. Another window changed or could not be saved or controlled. Review the "
        "project board, then refresh the preview before retrying. Completed assignments remain saved.");
    EXPECT_EQ(bundles(),
              (std::vector<std::string>{"org.example.editor", "org.example.editor", "org.example.mail"}));
    EXPECT_TRUE(adoption.destinations().empty());

    // Nothing picked: the run assigns nothing and says so.
    runAssign();
    EXPECT_EQ(adoption.message(), "Assigned 0 windows. Review the project board or continue setup.");
}

// The installed name comes first, without ".app", then the window's own name, then the identifier;
// an empty identifier gives the prompt to choose.
TEST(OnboardingAdoptionLabelTest, TheInstalledNameOrTheWindowsNameOrTheIdentifier) {
    EXPECT_EQ(adoptionApplicationLabel("", std::nullopt), "Choose app…");
    EXPECT_EQ(adoptionApplicationLabel("org.example.editor", std::nullopt), "org.example.editor");
    EXPECT_EQ(adoptionApplicationLabel("org.example.editor", "Editor.app"), "Editor");
    EXPECT_EQ(adoptionApplicationLabel("org.example.editor", "Editor", "Gedit"), "Editor");
    EXPECT_EQ(adoptionApplicationLabel("x11.XEyes", std::nullopt, "XEyes"), "XEyes");
    // The identifier stands under a name, not under itself.
    EXPECT_EQ(adoptionDetailText({"x11.XEyes", "XEyes", "1 window"}, "XEyes"), "x11.XEyes · 1 window");
    // Here the label shown is the identifier itself, so the detail line is reduced to the window
    // count.
    EXPECT_EQ(adoptionDetailText({"x11.XEyes", "", "2 windows"}, "x11.XEyes"), "2 windows");
}

}  // namespace
}  // namespace quorvane::testing
