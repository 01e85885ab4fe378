/*
 * Checks the chain that turns the platform's displays into an identity catalog and a numbered
 * snapshot: the reader takes one reading, the observer forwards change events, and the controller
 * combines both. The displays are simulated, and their events wait in a manual executor until
 * runUntilIdle, so a test can place a stop between raising an event and its delivery. The fixture
 * writes the controller's callbacks into one list of strings, so their order can be compared as
 * well as their number.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DisplayFixtures.h"
#include "async/ManualExecutor.h"
#include "display/DisplayInventoryController.h"
#include "display/DisplayPlatformAdapters.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

using testing::identityNumber;
using testing::known;
using testing::simDisplay;
using testing::uuidNumber;

const Rect kInventoryLeft{0, 0, 1440, 900};
const Rect kInventoryRight{1440, 0, 1920, 1080};
// Flag that marks the start of a reconfiguration. An event carrying it puts the controller into
// its reconfiguring state, and one with flags 0 for the same display ends that state.
constexpr std::uint32_t kInventoryBegin = 1;

// The online displays are 2, 7 and 5, and only 7 has no screen. It still gets an entry at its
// place in the order, with a substitute name and without frames or scale.
TEST(DisplayTopologyReaderTest, PairsScreensWithOnlineDisplays) {
    ManualExecutor main;
    SimDisplays sim(main);
    SystemDisplayTopologyReader reader(sim.screenListing(), sim);

    SimDisplay dark = simDisplay(7, kInventoryLeft, 3);
    dark.screen.reset();
    dark.online.isBuiltIn = true;
    dark.online.mirrorsDisplayID = 0;  // "mirrors nothing" as some platforms say it
    sim.setDisplays({simDisplay(2, kInventoryLeft, 1), dark, simDisplay(5, kInventoryRight, 2)});
    auto reading = reader.readTopology();
    ASSERT_EQ(reading.displays.size(), 3u);
    EXPECT_EQ(reading.primaryDisplayID, 2u);
    EXPECT_TRUE(reading.issues.empty());
    EXPECT_EQ(reading.displays[1].name, "Non-drawable display");
    EXPECT_FALSE(reading.displays[1].appKitFrame || reading.displays[1].appKitVisibleFrame ||
                 reading.displays[1].scale);
    EXPECT_FALSE(reading.displays[1].mirrorsDisplayID);
    EXPECT_TRUE(reading.displays[1].evidence.isBuiltIn);
    EXPECT_EQ(reading.displays[2].appKitFrame, kInventoryRight);
    EXPECT_EQ(reading.displays[2].evidence.uuid, uuidNumber(2));

    // A first screen without a number: inconsistent, and the primary comes from the next screen.
    auto screens = sim.screenListing().screens();
    screens.front().number.reset();
    sim.screenListing().setScreens(screens);
    reading = reader.readTopology();
    // Display 7 has no screen to offer, so the next screen in the list is that of display 5.
    EXPECT_EQ(reading.primaryDisplayID, 5u);
    EXPECT_EQ(reading.issues,
              std::vector<DisplayTopologyIssue>{{DisplayTopologyIssue::Kind::inconsistentPlatformInventory}});

    // A screen whose display is not online.
    screens.front().number = 9;
    sim.screenListing().setScreens(screens);
    reading = reader.readTopology();
    EXPECT_EQ(reading.displays.size(), 3u);
    EXPECT_EQ(reading.issues,
              std::vector<DisplayTopologyIssue>{{DisplayTopologyIssue::Kind::inconsistentPlatformInventory}});

    // A failed listing leaves nothing to pair: no displays, no primary, and one issue that carries
    // the platform's code. The screens are still mismatched here, yet that is not reported as
    // well.
    sim.setListingError(-3);
    EXPECT_EQ(reader.readTopology(),
              (DisplayTopologyReading{{}, std::nullopt, {DisplayTopologyIssue::platformReadFailed(-3)}}));
}

// The handlers have different names, so the recorded text tells which registration an event
// reached. The refused start must leave nothing behind, or the start after it would count as a
// repeat and keep the refused handler.
TEST(DisplayReconfigurationObserverTest, DeliversOnlyToTheCurrentObservation) {
    ManualExecutor main;
    SimDisplays sim(main);
    SystemDisplayReconfigurationObserver observer(sim);
    std::vector<std::string> seen;
    const auto record = [&](const std::string& who) {
        return [&seen, who](const DisplayReconfigurationEvent& event) {
            seen.push_back(who +
                           (event.kind == DisplayReconfigurationEvent::Kind::appKit
                                ? " appKit"
                                : " " + std::to_string(event.displayID) + "/" + std::to_string(event.flags)));
        };
    };

    sim.setObservationError(-7);
    EXPECT_EQ(observer.startObserving(record("refused")), DisplayObservationError{-7});
    sim.setObservationError(std::nullopt);
    EXPECT_EQ(observer.startObserving(record("first")), std::nullopt);
    EXPECT_EQ(observer.startObserving(record("second")), std::nullopt);  // keeps the first handler
    EXPECT_EQ(sim.displayObserverCount(), 1u);
    sim.postReconfiguration(4, kInventoryBegin);
    sim.postScreenParametersChanged();
    main.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"first 4/1", "first appKit"}));

    // Raised just before the stop, delivered after it: dropped.
    sim.postReconfiguration(4, 0);
    observer.stopObserving();
    // A new observation is live when the old event is delivered, so being registered is not
    // enough: the event has to belong to the observation it was raised under.
    EXPECT_EQ(observer.startObserving(record("third")), std::nullopt);
    main.runUntilIdle();
    EXPECT_EQ(seen.size(), 2u);
}

class DisplayInventoryTest : public ::testing::Test {
protected:
    DisplayInventoryTest() {
        inventory->onWillChange = [this] { calls.push_back("willChange"); };
        inventory->onSnapshotChanged = [this] { calls.push_back("snapshotChanged"); };
        inventory->onCatalogChanged = [this](const std::vector<KnownDisplayIdentity>& catalog) {
            // Called after the snapshot is published.
            ASSERT_TRUE(inventory->snapshot().get());
            EXPECT_EQ(inventory->snapshot().get()->generation, inventory->generation().get());
            // Reached only when the snapshot exists, since a failed ASSERT_TRUE returns from the
            // lambda. A catalog announced too early would therefore also be missing from calls.
            calls.push_back("catalog " + std::to_string(catalog.size()));
        };
    }

    std::uint64_t generation() const { return inventory->generation().get(); }
    const DisplayTopologySnapshot& snapshot() const { return *inventory->snapshot().get(); }
    // Binds display `runtimeID` to a catalog entry; true when accepted.
    bool bind(std::uint32_t runtimeID, const DisplayIdentityID& identity) {
        // bindIdentity returns an error or nothing, so an empty result means that the binding was
        // accepted.
        return !inventory->bindIdentity(identity, runtimeID, generation()).has_value();
    }

    ManualExecutor main;
    SimDisplays sim{main};
    SystemDisplayTopologyReader reader{sim.screenListing(), sim};
    SystemDisplayReconfigurationObserver observer{sim};
    SimUuidGenerator uuids{1};
    std::shared_ptr<DisplayInventoryController> inventory =
        std::make_shared<DisplayInventoryController>(reader, observer, uuids);
    std::vector<std::string> calls;
};

// Both UUIDs are new to the empty catalog, so start adds an entry for each and calls back once,
// with the finished catalog of 2. The first snapshot comes without willChange or snapshotChanged.
TEST_F(DisplayInventoryTest, MintsIdentitiesForNewDisplaysInReadingOrder) {
    sim.setDisplays({simDisplay(5, kInventoryLeft, 2), simDisplay(3, kInventoryRight, 1)});
    inventory->start();
    EXPECT_TRUE(inventory->isRunning());
    EXPECT_EQ(calls, std::vector<std::string>{"catalog 2"});
    const auto& catalog = inventory->knownIdentities().get();
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[0].evidence.uuid, uuidNumber(2));  // reading order, not runtime order
    EXPECT_EQ(catalog[0].id, DisplayIdentityID{*Uuid::parse("00000000-0000-4000-8000-000000000001")});
    EXPECT_EQ(catalog[1].evidence.uuid, uuidNumber(1));
    EXPECT_TRUE(snapshot().topologyKey);
    EXPECT_EQ(snapshot().generation, generation());

    // No UUID, a UUID shared by two connected displays, a UUID held twice by the catalog: nothing added.
    calls.clear();
    inventory->setKnownIdentities({known(1, 9), known(2, 9)});
    sim.setDisplays({simDisplay(1, kInventoryLeft), simDisplay(2, kInventoryRight, 4),
                     simDisplay(3, {0, 900, 100, 100}, 4), simDisplay(4, {100, 900, 100, 100}, 9)});
    // Display 1 has no UUID, 2 and 3 share number 4, and number 9 on display 4 matches two catalog
    // entries. None of them gives a one-to-one match, so the catalog stays at 2.
    inventory->refresh();
    EXPECT_EQ(inventory->knownIdentities().get().size(), 2u);
    // Neither setKnownIdentities nor a direct refresh announces anything here, although the
    // displays are different ones.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(snapshot().topologyKey);
}

// Follows a binding through the things that end it: an event, a changed reading and a stop. It is
// made again after the first two, so that each check starts with a binding to lose.
TEST_F(DisplayInventoryTest, BindingsLastAsLongAsTheDisplaySetup) {
    // Two displays reporting one UUID: only an explicit binding resolves either.
    inventory->setKnownIdentities({known(1, 4), known(2, 8)});
    sim.setDisplays({simDisplay(1, kInventoryLeft, 4), simDisplay(2, kInventoryRight, 4)});
    inventory->start();
    // Identity 1 is in the catalog with UUID 4, which both displays report. Neither is resolved
    // before this call, so the binding takes the identity from no other display.
    ASSERT_TRUE(bind(2, identityNumber(1)));
    EXPECT_EQ(calls, (std::vector<std::string>{"willChange", "snapshotChanged"}));
    EXPECT_EQ(snapshot().signature.displays[1].identity,
              DisplayIdentityResolution::resolved(identityNumber(1)));
    EXPECT_EQ(snapshot().generation, generation());

    inventory->refresh();  // same reading: kept
    EXPECT_EQ(inventory->explicitBindings().size(), 1u);

    sim.postScreenParametersChanged();  // an event, even one that changes nothing
    main.runUntilIdle();
    EXPECT_TRUE(inventory->explicitBindings().empty());

    ASSERT_TRUE(bind(2, identityNumber(1)));
    auto displays = sim.screenListing().screens();
    displays[1].name = "Renamed";
    sim.screenListing().setScreens(displays);
    inventory->refresh();  // a changed reading
    EXPECT_TRUE(inventory->explicitBindings().empty());

    ASSERT_TRUE(bind(2, identityNumber(1)));
    inventory->stop();
    EXPECT_TRUE(inventory->explicitBindings().empty());
    EXPECT_FALSE(inventory->snapshot().get());
    EXPECT_EQ(inventory->knownIdentities().get().size(), 2u);
}

// Each refusal is set up so that one condition fails while the rest is acceptable. The accepted
// bind at the end uses the same display and identity as several of them, which shows that those
// two were not the cause.
TEST_F(DisplayInventoryTest, BindIdentityRefusals) {
    inventory->setKnownIdentities({known(1, 1), known(2, 8)});
    sim.setDisplays({simDisplay(1, kInventoryLeft, 1), simDisplay(2, kInventoryRight, 2)});
    const auto refused = [&](const std::string& why, std::uint32_t runtimeID,
                             const DisplayIdentityID& identity, std::uint64_t expected) {
        calls.clear();
        const auto before = inventory->snapshot().get();
        EXPECT_EQ(inventory->bindIdentity(identity, runtimeID, expected),
                  WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayReference})
            << why;
        EXPECT_TRUE(calls.empty()) << why;
        EXPECT_EQ(inventory->snapshot().get(), before) << why;
    };
    refused("not running", 2, identityNumber(2), generation());
    inventory->start();
    refused("an older generation", 2, identityNumber(2), generation() - 1);
    refused("a display not connected", 9, identityNumber(2), generation());
    refused("an identity not in the catalog", 2, identityNumber(3), generation());
    refused("an identity another display resolves to", 2, identityNumber(1), generation());

    sim.setDisplays({simDisplay(1, kInventoryLeft, 1), simDisplay(2, {1440, 0, 800, 600}, 2)});
    // The generation passed is still the current one, because no event has reached the controller.
    // Only a look at the platform's present displays can show that display 2 went from 1920 by
    // 1080 to 800 by 600.
    refused("displays changed without an event", 2, identityNumber(2), generation());
    inventory->refresh();

    sim.postReconfiguration(2, kInventoryBegin);
    main.runUntilIdle();
    EXPECT_TRUE(inventory->isReconfiguring());
    EXPECT_FALSE(inventory->snapshot().get());
    refused("while reconfiguring", 2, identityNumber(2), generation());

    sim.postReconfiguration(2, 0);
    main.runUntilIdle();
    EXPECT_FALSE(inventory->isReconfiguring());
    EXPECT_TRUE(bind(2, identityNumber(2)));
}

// A reconfiguration raises the generation twice, and the snapshot is missing in between: after the
// begin event it is started + 1 with no snapshot, after the end event started + 2 with a new one.
TEST_F(DisplayInventoryTest, EventsRefreshAndStaleEventsAreDropped) {
    sim.setDisplays({simDisplay(1, kInventoryLeft, 1)});
    inventory->start();
    calls.clear();
    const std::uint64_t started = generation();

    sim.postReconfiguration(1, kInventoryBegin);
    main.runUntilIdle();
    EXPECT_EQ(generation(), started + 1);
    EXPECT_FALSE(inventory->snapshot().get());
    sim.postReconfiguration(1, 0);
    main.runUntilIdle();
    EXPECT_EQ(generation(), started + 2);
    EXPECT_TRUE(inventory->snapshot().get());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"willChange", "snapshotChanged", "willChange", "snapshotChanged"}));

    sim.postScreenParametersChanged();
    inventory->stop();
    // Read after the stop, so that a change made by the stop itself does not count against the
    // dropped event.
    const std::uint64_t stopped = generation();
    main.runUntilIdle();
    EXPECT_EQ(generation(), stopped);
    EXPECT_FALSE(inventory->snapshot().get());
}

// A failed registration costs the events, not the displays: start still takes a reading and
// publishes it. Since isRunning stays false, a second start registers again and clears the error.
TEST_F(DisplayInventoryTest, RefusedRegistrationStillPublishesAndAStartRetries) {
    sim.setDisplays({simDisplay(1, kInventoryLeft, 1)});
    sim.setObservationError(-9);
    inventory->start();
    EXPECT_FALSE(inventory->isRunning());
    EXPECT_EQ(inventory->observationError(), -9);
    EXPECT_TRUE(inventory->snapshot().get());

    sim.setObservationError(std::nullopt);
    inventory->start();
    EXPECT_TRUE(inventory->isRunning());
    EXPECT_EQ(inventory->observationError(), std::nullopt);
}

}  // namespace
}  // namespace quorvane
