/*
 * Checks how the project store orders its projects, when its fields announce a change, and how
 * pausing and resuming geometry affect the topology generation and the write lease. Most tests use
 * the store the fixture has built; the construction tests replace it through makeStore. Tests on
 * announcements attach a counter first and then change the store. The StoreOrders tests need no
 * store and call the free ordering functions directly.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace quorvane::testing {
namespace {

using StoreState = StoreFixture;

VirtualProject project(const char* id, std::int64_t order) {
    VirtualProject made = VirtualProject::defaultProjects().front();
    made.id = pid(id);
    made.name = id;
    made.shortcut.reset();
    made.sortOrder = order;
    return made;
}

TEST_F(StoreState, ConstructionSortsProjectsAndGivesEachADefaultLayout) {
    // Personal and development share order 1, so their ids decide and development goes first;
    // school follows with order 2. The input arrives in another order, so a store that kept it
    // would fail.
    store =
        makeStore({project("personal", 1), project("school", 2), project("development", 1)}, pid("school"));
    std::vector<std::string> order;
    for (const auto& entry : store->projects().get()) order.push_back(entry.id.rawValue);
    EXPECT_EQ(order, (std::vector<std::string>{"development", "personal", "school"}));
    ASSERT_EQ(store->projectLayouts().get().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Layouts run parallel to the projects: entry i belongs to the i-th project after sorting,
        // not to the i-th one passed in.
        EXPECT_EQ(store->projectLayouts().get()[i],
                  ProjectLayoutConfiguration::defaultConfiguration(store->projects().get()[i].id));
    }
}

TEST_F(StoreState, ConstructionWithoutTheActiveProjectIsFatal) {
    store = makeStore({project("school", 0)}, pid("absent"));
    ASSERT_EQ(fatalReasons.size(), 1u);
    // TearDown fails on a leftover reason, so the expected one has to be removed here.
    fatalReasons.clear();
}

TEST_F(StoreState, WholeValueAssignmentsAnnounceOnlyRealChanges) {
    AnnouncementCounter projects(*store, store->projects());
    store->setProjects(store->projects().get());
    EXPECT_EQ(projects.count, 0);
    auto renamed = store->projects().get();
    renamed[1].name = "Work";
    store->setProjects(renamed);
    EXPECT_EQ(projects.count, 1);
}

TEST_F(StoreState, AssigningAnEqualBindingMapKeepsTheLifetimes) {
    const auto window = makeWindow(10, 1);
    assign(window);
    const auto lifetime = store->bindingLifetime(window.id);
    ASSERT_TRUE(lifetime);
    // An equal map must not count as a new binding, or holders of the earlier lifetime would find
    // it outdated for no reason.
    store->setRecordIDByWindowID(store->recordIDByWindowID().get());
    EXPECT_EQ(store->bindingLifetime(window.id), lifetime);
}

TEST_F(StoreState, RequireProjectComparesIdentitiesExactly) {
    EXPECT_EQ(store->requireProject(pid("school")), std::nullopt);
    // Only the case of one letter differs from the known id, and that is enough to make the
    // project unknown.
    EXPECT_EQ(store->requireProject(pid("School")), ProjectStoreError::unknownProject(pid("School")));
    const WindowRecordID missing{uuids.makeRandom()};
    EXPECT_EQ(store->requireRecord(missing), ProjectStoreError::unknownRecord(missing));
}

TEST_F(StoreState, PausingTwiceRaisesTheGenerationTwiceAndKeepsOneInvalidLease) {
    const auto lease = store->geometryWriteLease().get();
    AnnouncementCounter paused(*store, store->geometryIsPaused());
    // Gives the pause a topology to drop, so that its absence below is the doing of pauseGeometry.
    store->setDisplayCaptureTopology(DisplayTopologySnapshot{});
    store->pauseGeometry();
    store->pauseGeometry();
    // The second pause raises the generation again, from 1 to 2, but leaves the flag as it is,
    // hence the single announcement.
    EXPECT_EQ(store->topologyGeneration().get(), 2u);
    EXPECT_EQ(paused.count, 1);
    // The same lease object stays in place and turns invalid, so code still holding it can tell
    // that it may no longer write.
    EXPECT_EQ(store->geometryWriteLease().get(), lease);
    EXPECT_FALSE(lease->isValid());
    EXPECT_FALSE(store->displayCaptureTopology().get());

    store->resumeGeometry();
    EXPECT_EQ(store->topologyGeneration().get(), 3u);
    EXPECT_FALSE(store->geometryIsPaused().get());
    EXPECT_NE(store->geometryWriteLease().get(), lease);
    EXPECT_TRUE(store->geometryWriteLease().get()->isValid());
}

TEST_F(StoreState, ResumingWithoutAPauseReplacesAValidLease) {
    const auto lease = store->geometryWriteLease().get();
    AnnouncementCounter paused(*store, store->geometryIsPaused());
    store->resumeGeometry();
    EXPECT_EQ(store->topologyGeneration().get(), 1u);
    EXPECT_EQ(paused.count, 0);
    EXPECT_NE(store->geometryWriteLease().get(), lease);
    // Resuming swaps the lease without invalidating the one it replaces; the pause does that.
    EXPECT_TRUE(lease->isValid());
}

TEST_F(StoreState, LaunchDateOfAMissingProcessIsAbsent) {
    processes.setProcessStartDate(44, 123.5);
    EXPECT_EQ(store->processLaunchDate(44), 123.5);
    EXPECT_EQ(store->processLaunchDate(45), std::nullopt);
}

TEST(StoreOrders, DisplaysWithoutAResolvedIdentityComeFirstInTheirOrder) {
    const auto display = [](std::uint32_t number, DisplayIdentityResolution identity) {
        TopologyDisplay made;
        made.probe.runtimeID = number;
        made.identity = identity;
        return made;
    };
    const DisplayIdentityID identity{*Uuid::parse("00000000-0000-4000-8000-000000000009")};
    std::vector<TopologyDisplay> displays{
        display(1, DisplayIdentityResolution::resolved(identity)),
        display(2, DisplayIdentityResolution::unresolved(DisplayIdentityResolution::Reason::missingUUID)),
        display(3, DisplayIdentityResolution::newIdentity())};
    // Numbers 1, 2, 3 become 2, 3, 1. Unresolved and new identities rank equally and keep their
    // given order.
    sortDisplaysByIdentity(displays);
    EXPECT_EQ(displays[0].probe.runtimeID, 2u);
    EXPECT_EQ(displays[1].probe.runtimeID, 3u);
    EXPECT_EQ(displays[2].probe.runtimeID, 1u);
}

TEST(StoreOrders, ProjectsWithEqualOrderSortByCanonicalIdentity) {
    // "é" precomposed and decomposed are the same identity text for ordering.
    VirtualProject decomposed = project("e\xCC\x81z", 0);
    // The literal is split because a hex escape takes in every hex digit after it, and would
    // swallow the letter a.
    VirtualProject precomposed = project(
        "\xC3\xA9"
        "a",
        0);
    // Once the accented letters count as equal, a before z decides. Raw bytes would give the
    // opposite result, since the plain e (0x65) is below 0xC3.
    EXPECT_TRUE(projectComesBefore(precomposed, decomposed));
    EXPECT_FALSE(projectComesBefore(decomposed, precomposed));
}

}  // namespace
}  // namespace quorvane::testing
