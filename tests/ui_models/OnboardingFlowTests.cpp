/*
 * Checks the pure functions behind the setup window: progress labels and rows, the card shown on
 * each step, the error line, and the filter that picks windows to offer for adoption. No runtime
 * is started; inputs go in as plain values and the returned values are compared, mostly through
 * tables of cases. The adoption test starts from a descriptor that passes the filter and spoils
 * one property per case, so a failure points at one rule.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/models/OnboardingAdoptionCandidates.h"
#include "ui/models/OnboardingFlow.h"

namespace quorvane::testing {
namespace {

using Step = OnboardingStep;
using onboarding::PhaseState;

// Steps and phases are not one to one: privacy and accessibility both fall in phase 2. With no
// step left the label becomes "All set", yet the last row stays current and does not turn to
// completed.
TEST(OnboardingFlowTest, HeaderAndPhaseRowsFollowTheNextStep) {
    using S = PhaseState;
    struct Case {
        // Empty once no step remains.
        std::optional<Step> next;
        std::string label;
        std::vector<PhaseState> states;
    };
    const std::vector<Case> cases{
        {Step::welcome, "Phase 1 of 5", {S::current, S::upcoming, S::upcoming, S::upcoming, S::upcoming}},
        {Step::privacy, "Phase 2 of 5", {S::completed, S::current, S::upcoming, S::upcoming, S::upcoming}},
        {Step::accessibility,
         "Phase 2 of 5",
         {S::completed, S::current, S::upcoming, S::upcoming, S::upcoming}},
        {Step::applications,
         "Phase 3 of 5",
         {S::completed, S::completed, S::current, S::upcoming, S::upcoming}},
        {Step::firstSwitch,
         "Phase 4 of 5",
         {S::completed, S::completed, S::completed, S::current, S::upcoming}},
        {Step::finish, "Phase 5 of 5", {S::completed, S::completed, S::completed, S::completed, S::current}},
        {std::nullopt, "All set", {S::completed, S::completed, S::completed, S::completed, S::current}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(onboarding::phaseLabel(c.next), c.label);
        const auto rows = onboarding::phaseRows(c.next);
        // Fatal, because the loop below uses the row index on the five expected states.
        ASSERT_EQ(rows.size(), 5u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].state, c.states[i]) << c.label << " row " << i;
    }
    // The spoken label joins the phase title and its state, and the symbol depends on the state
    // alone, so one step in phase 2 is enough to show all three kinds of row.
    const auto rows = onboarding::phaseRows(Step::privacy);
    EXPECT_EQ(rows[0].accessibilityLabel, "Welcome, completed");
    EXPECT_EQ(rows[0].symbolName, "checkmark.circle.fill");
    EXPECT_EQ(rows[1].accessibilityLabel, "Access & privacy, current");
    EXPECT_EQ(rows[1].symbolName, "circle.inset.filled");
    EXPECT_EQ(rows[4].accessibilityLabel, "Ready to go, upcoming");
    EXPECT_EQ(rows[4].symbolName, "circle");
}

// Fields left out of the inputs keep their defaults, so each row names just the facts that matter
// to it. The first switch, for example, has a card only when there is another project to go to.
TEST(OnboardingFlowTest, CardsFollowTrustThePreviewAndTheProjects) {
    using onboarding::StepGroup;
    struct Case {
        Step step;
        onboarding::StepGroupInputs inputs;
        // Empty means that the step shows no card at all.
        std::optional<std::string> title;
    };
    const std::vector<Case> cases{
        {Step::welcome, {}, std::nullopt},
        {Step::accessibility, {.permissionTrusted = true}, "A window manager is managing windows"},
        {Step::accessibility,
         {.permissionTrusted = true, .windowManagerName = "Openbox"},
         "Openbox is managing windows"},
        {Step::accessibility, {}, "Start a window manager that follows the EWMH standard"},
        {Step::demonstration, {}, "School is in focus"},
        {Step::demonstration, {.demoMoved = true}, "Personal is in focus"},
        {Step::firstSwitch, {}, std::nullopt},
        {Step::firstSwitch, {.hasOtherProject = true}, "Your next project"},
        {Step::applications, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto group = onboarding::stepGroup(c.step, c.inputs);
        // The title is turned into an owned string so that a missing card and a card's title can
        // be compared as one optional value.
        EXPECT_EQ(group ? std::optional<std::string>(std::string(group->title)) : std::nullopt, c.title)
            << rawValue(c.step);
    }
    // The two steps appear under one heading, so moving between them does not change the title.
    EXPECT_EQ(onboarding::stepHeading(Step::shortcuts).title, onboarding::stepHeading(Step::projects).title);
}

// Default inputs stand for a desktop with a tray. Without one the text must not send the user to a
// tray icon, and it names shortcuts and a new start of the application instead.
TEST(OnboardingFlowTest, TheLastPagePointsAtTheTrayOnlyWhileOneRuns) {
    EXPECT_EQ(onboarding::stepGroup(Step::finish, {})->detail,
              "Find Quorvane in your tray to switch projects and open Settings.");
    EXPECT_EQ(
        onboarding::stepGroup(Step::finish, {.trayHostPresent = false})->detail,
        "There is no tray on this desktop. Switch projects with their shortcuts, and start Quorvane again "
        "to open the board and Settings.");
}

// The first argument is the window's own error and wins when both are set; the second shows
// through only when the first is empty.
TEST(OnboardingFlowTest, TheWindowsOwnErrorComesBeforeTheControllers) {
    EXPECT_EQ(onboarding::errorLine(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(onboarding::errorLine(std::nullopt, "stored"), "stored");
    EXPECT_EQ(onboarding::errorLine("local", "stored"), "local");
    EXPECT_EQ(onboarding::errorAccessibilityLabel("x"), "Setup error: x");
}

// Builds a window that meets all the conditions for adoption. Its process number, 100, differs
// from the 7 used below as our own, and the hash lets a test tell windows apart or mark one as
// assigned.
WindowDescriptor offered(std::uint64_t hash) {
    WindowDescriptor window;
    window.id = {100, hash};
    window.processIdentifier = 100;
    window.bundleIdentifier = "org.example.editor";
    window.hasPersistentBundleIdentifier = true;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.frame = Rect(10, 10, 800, 600);
    window.visibility = WindowVisibility::visibleCandidate;
    window.fullScreen = {WindowBooleanState::Kind::known, false};
    return window;
}

TEST(OnboardingAdoptionCandidatesTest, OnlyUnassignedStandardWindowsOnThisDesktopAreOffered) {
    constexpr std::int32_t ownPid = 7;
    const std::uint64_t assignedHash = 99;
    struct Case {
        const char* name;
        // Alters the good window in place before it is filtered.
        std::function<void(WindowDescriptor&)> change;
        bool kept;
    };
    const std::vector<Case> cases{
        {"plain", [](WindowDescriptor&) {}, true},
        {"minimised", [](WindowDescriptor& w) { w.visibility = WindowVisibility::minimized; }, true},
        {"assigned", [&](WindowDescriptor& w) { w.id.accessibilityElementHash = assignedHash; }, false},
        {"transient application", [](WindowDescriptor& w) { w.hasPersistentBundleIdentifier = false; },
         false},
        {"our own", [&](WindowDescriptor& w) { w.processIdentifier = ownPid; }, false},
        {"open panel", [](WindowDescriptor& w) { w.accessibilityIdentifier = "open-panel"; }, false},
        {"save panel", [](WindowDescriptor& w) { w.accessibilityIdentifier = "save-panel"; }, false},
        {"a dialog", [](WindowDescriptor& w) { w.subrole = "AXDialog"; }, false},
        {"full screen", [](WindowDescriptor& w) { w.fullScreen.value = true; }, false},
        {"full screen unread", [](WindowDescriptor& w) { w.fullScreen = {WindowBooleanState::Kind::failed}; },
         false},
        {"no frame", [](WindowDescriptor& w) { w.frame.reset(); }, false},
        {"zero size", [](WindowDescriptor& w) { w.frame = Rect(0, 0, 0, 10); }, false},
        {"infinite",
         [](WindowDescriptor& w) { w.frame = Rect(0, 0, std::numeric_limits<double>::infinity(), 1); },
         false},
        {"other desktop", [](WindowDescriptor& w) { w.visibility = WindowVisibility::otherSpace; }, false},
    };
    // Assignment is decided by the hash alone here, so the "assigned" case needs to change nothing
    // else in the window.
    const auto isAssigned = [&](const WindowIdentifier& id) {
        return id.accessibilityElementHash == assignedHash;
    };
    for (const Case& c : cases) {
        WindowDescriptor window = offered(1);
        c.change(window);
        // One window goes in, so the size of the result is 1 when it is kept and 0 when it is
        // dropped.
        EXPECT_EQ(onboardingAdoptionCandidates({window}, isAssigned, ownPid).size(), c.kept ? 1u : 0u)
            << c.name;
    }
    // The assigned window stands in the middle to show that dropping it keeps the others in input
    // order: 3 stays before 2, so the result is not sorted by hash.
    const auto kept =
        onboardingAdoptionCandidates({offered(3), offered(assignedHash), offered(2)}, isAssigned, ownPid);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id.accessibilityElementHash, 3u) << "walk order";
    EXPECT_EQ(kept[1].id.accessibilityElementHash, 2u);
}

}  // namespace
}  // namespace quorvane::testing
