/*
 * Drives the recovery controller over a simulated desktop of two displays and checks what it
 * derives from the workspace store: the members to recover, the plan, the remembered primaries and
 * whether a captured request still holds. Tests put windows and display state into the store
 * first, then ask the controller, so an answer depends on the store contents at that moment.
 * Completions told to the controller carry over to later questions in the same test, which makes
 * the order of calls part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DisplayRecoveryFixture.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

class DisplayRecoveryControllerTest : public DisplayRecoveryFixture {
protected:
    // The window frame sits 10 points in from the usable area's origin at a fixed 400 × 300: a
    // usable area starting at (0, 25) gives a frame at (10, 35). Differing areas therefore give
    // checkpoints that compare unequal.
    DisplayPlacementCheckpoint checkpointOn(const DisplayTopologyKey& key, const DisplayIdentityID& display,
                                            Rect usable) {
        return {key,
                {display,
                 {usable.origin.x, usable.origin.y, usable.size.width, usable.size.height},
                 {usable.origin.x + 10, usable.origin.y + 10, 400, 300},
                 0,
                 0,
                 WindowDisplayPlacement::Provenance::inferred},
                std::nullopt};
    }

    // Returns null when no member has the record. The pointer leads into the given vector, so it
    // is valid only as long as that vector is.
    const DisplayRecoveryMember* memberFor(const std::vector<DisplayRecoveryMember>& members,
                                           const WindowRecordID& record) {
        const auto found =
            std::ranges::find_if(members, [&](const auto& member) { return member.recordID == record; });
        return found == members.end() ? nullptr : &*found;
    }
};

TEST_F(DisplayRecoveryControllerTest, MembersTakeTheWorkingPlacementOfThePreviousTopologyAsTheirSource) {
    const auto window = addManagedWindow({.frame = Rect(100, 100, 400, 300)}, "editor");
    const WindowRecordID record = recordOf(window);
    const DisplayTopologyKey both = *topology.topologyKey;
    const DisplayTopologyKey onlyA{{identityA}, DisplayTopologyKey::Mode::extended};
    const auto onBoth = checkpointOn(both, identityB, Rect(1440, 0, 1920, 1080));
    const auto onA = checkpointOn(onlyA, identityA, Rect(0, 25, 1440, 875));

    // Changing a copy of the stored state keeps the two identities the fixture registered; a fresh
    // state would drop them.
    DisplayWorkspaceState state = store.displayState().get();
    state.workingPlacements = {{record, ProjectID{"school"}, onBoth}};
    ASSERT_EQ(store.setDisplayState(state), std::nullopt);
    // No previous topology: a single working placement is the source.
    EXPECT_EQ(memberFor(recovery->recoveryMembers(liveWindows(), {}), record)->sourceCheckpoint, onBoth);

    state.workingPlacements = {{record, ProjectID{"school"}, onBoth}, {record, ProjectID{"school"}, onA}};
    ASSERT_EQ(store.setDisplayState(state), std::nullopt);
    // Two placements with no previous topology to choose between them leave the source empty
    // rather than picking either one.
    EXPECT_EQ(memberFor(recovery->recoveryMembers(liveWindows(), {}), record)->sourceCheckpoint,
              std::nullopt);
    // Completing a recovery makes its topology the previous one, even without a layout. The
    // placement keyed to display A alone now matches and becomes the source.
    recovery->rememberCompletion(onlyA, ProjectID{"school"}, std::nullopt);
    EXPECT_EQ(memberFor(recovery->recoveryMembers(liveWindows(), {}), record)->sourceCheckpoint, onA);
}

TEST_F(DisplayRecoveryControllerTest, EveryRecordYieldsAMemberInRecordOrder) {
    const auto first = addManagedWindow({.frame = Rect(100, 100, 400, 300)}, "first");
    const auto second = addManagedWindow({.frame = Rect(600, 100, 400, 300)}, "second");
    // The record survives without a project, so it must still yield a member.
    ASSERT_TRUE(store.unassignWindow(idOf(second)));
    const auto gone = addManagedWindow({.frame = Rect(300, 300, 400, 300)}, "gone");
    const WindowRecordID goneRecord = recordOf(gone);
    const WindowIdentifier goneWindow = idOf(gone);
    listed.pop_back();  // bound, but not among the live windows handed over

    // Both ids are reported as failed, but only the first still has a live window.
    const auto members = recovery->recoveryMembers(liveWindows(), {idOf(first), goneWindow});
    ASSERT_EQ(members.size(), 3u);
    EXPECT_TRUE(std::ranges::is_sorted(members, {}, &DisplayRecoveryMember::recordID));
    EXPECT_TRUE(memberFor(members, recordOf(first))->restorationFailed);
    EXPECT_EQ(memberFor(members, recordOf(second))->projectID, std::nullopt);
    const DisplayRecoveryMember* absent = memberFor(members, goneRecord);
    ASSERT_NE(absent, nullptr);
    EXPECT_FALSE(absent->window);
    // A failed restoration is flagged only for a member with a live window, so this one stays
    // false although its id was passed in.
    EXPECT_FALSE(absent->restorationFailed);
}

TEST_F(DisplayRecoveryControllerTest, AnInactiveProjectsWindowsHiddenBySwitchesArePlannedAsVisible) {
    setPreset(LayoutPreset::grid, "personal");
    const auto hidden =
        addManagedWindow({.frame = Rect(100, 100, 400, 300), .minimized = true}, "hidden", "personal");
    const auto userMinimised =
        addManagedWindow({.frame = Rect(600, 100, 400, 300), .minimized = true}, "user", "personal");
    // This is the only state that separates the two minimised windows: the first was minimised by
    // the application, the second by the user.
    ASSERT_EQ(store.setOwnedMinimizedState(true, idOf(hidden)), std::nullopt);

    const auto plan = recovery->plan(*layoutOf("personal"), liveWindows(), topology);
    ASSERT_TRUE(plan);
    std::vector<WindowRecordID> placed;
    for (const auto& display : plan->displays)
        for (const auto& placement : display.placements) placed.push_back(placement.recordID);
    // Comparing the whole list also rules out a second placement of the same record on another
    // display.
    EXPECT_EQ(placed, std::vector{recordOf(hidden)});
    (void)userMinimised;
}

TEST_F(DisplayRecoveryControllerTest, TheFirstPrimaryOfAnIdentityIsRememberedAndNoPrimaryKeepsTheOldOnes) {
    const DisplayTopologyKey key = *topology.topologyKey;
    LayoutPlan layout;
    DisplayLayoutPlan first;
    first.display.identityID = identityA;
    WindowRecordID one, two;
    one.rawValue.bytes[0] = 1;
    two.rawValue.bytes[0] = 2;
    first.primaryRecordID = one;
    // The copy keeps identity A, so two display plans compete for one identity and differ only in
    // their primary.
    DisplayLayoutPlan second = first;
    second.primaryRecordID = two;
    layout.displays = {first, second};
    recovery->rememberCompletion(key, ProjectID{"school"}, layout);
    EXPECT_EQ(recovery->rememberedPrimaries(ProjectID{"school"}, key).at(identityA), one);

    // A default display plan names no primary, so the earlier entry for A must outlive this
    // completion.
    layout.displays = {DisplayLayoutPlan{}};
    recovery->rememberCompletion(key, ProjectID{"school"}, layout);
    EXPECT_EQ(recovery->rememberedPrimaries(ProjectID{"school"}, key).at(identityA), one);
    EXPECT_TRUE(recovery->rememberedPrimaries(ProjectID{"school"}, std::nullopt).empty());
}

TEST_F(DisplayRecoveryControllerTest, ARequestStaysCurrentOnlyWhileNothingItRestsOnChanges) {
    const auto window = addManagedWindow({.frame = Rect(100, 100, 400, 300)}, "editor");
    // Takes down the state a request rests on, at the moment of the call. The caller's check is
    // the exception: it reads the flag each time it is asked, so a later change shows through.
    const auto capture = [&] {
        DisplayRecoveryCurrency currency;
        currency.isCurrent = [this] { return callerCurrent; };
        currency.generation = store.topologyGeneration().get();
        currency.project = store.activeProjectID().get();
        currency.windowProjects = store.projectIDsByWindowID();
        *currency.displayState = store.displayState().get();
        *currency.configuration =
            DisplayRecoveryController::layoutConfiguration(store.projectLayouts().get(), currency.project);
        currency.members = recovery->recoveryMembers(liveWindows(), {});
        for (const auto& member : currency.members) {
            currency.overrides.emplace(member.recordID, member.layoutOverride);
            // Members without a live window, or whose window has no binding, get no lifetime
            // entry.
            if (member.window)
                if (const auto lifetime = store.bindingLifetime(member.window->id))
                    currency.lifetimes.emplace(member.recordID, *lifetime);
        }
        return currency;
    };
    struct Case {
        std::string name;
        std::function<void()> change;
        bool current;
    };
    const std::vector<Case> cases{
        {"unchanged", [] {}, true},
        {"callerCheckFails", [&] { callerCurrent = false; }, false},
        {"pausedAndResumed",
         [&] {
             // The displays are the same afterwards, yet a request from before the pause must
             // count as stale.
             store.pauseGeometry();
             store.resumeGeometry();
         },
         false},
        {"otherProjectsLayout", [&] { setPreset(LayoutPreset::grid, "personal"); }, true},
        {"ownLayout", [&] { setPreset(LayoutPreset::grid); }, false},
        {"displayState",
         [&] {
             // Display state counts as a whole: a default for another project makes the request
             // stale, whereas another project's layout does not.
             ASSERT_EQ(store.setProjectDisplayDefaults({ProjectID{"personal"}, identityA, std::nullopt}),
                       std::nullopt);
         },
         false},
        {"reboundToTheSameRecord",
         [&] {
             // Window and record end up paired as before, so comparing the pair would show no
             // change; the captured binding lifetime covers this case.
             const WindowRecordID record = recordOf(window);
             store.unbindWindow(idOf(window));
             ASSERT_TRUE(store.bindWindow(idOf(window), record));
         },
         false},
    };
    // Changes are not undone between cases. Each case captures afresh before its own change, and
    // the flag is reset because the second case clears it and would make the later ones stale.
    for (const Case& c : cases) {
        callerCurrent = true;
        const DisplayRecoveryCurrency currency = capture();
        c.change();
        EXPECT_EQ(recovery->isApplyCurrent(currency), c.current) << c.name;
    }
}

}  // namespace
}  // namespace quorvane
