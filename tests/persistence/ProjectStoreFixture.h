/*
 * Gives store tests a ready project store together with the clock, identity source and process
 * table it depends on. Tests describe a window, assign it to get a record, and then work on the
 * store directly. Reasons passed to the store's fatal handler gather in a list, which becomes test
 * failures at teardown.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "async/VirtualClock.h"
#include "model/VirtualProject.h"
#include "platform/sim/SimProcessInformation.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"

namespace quorvane::testing {

// A project store on the default projects ("school" active) with virtual time; a broken invariant is
// recorded and fails the test instead of ending the process.
class ProjectStoreFixture : public ::testing::Test {
protected:
    // Runs after the members are built, so the store already exists when the wall time is set.
    ProjectStoreFixture() { clock.setWallNow(WallTime{800'000'000}); }

    // Process and hash form the identity, so equal arguments describe the same window. The hash
    // also enters the title, so window(10, 1) is "Notes 1", while all windows share one frame.
    static WindowDescriptor window(std::int32_t process, std::uint64_t hash,
                                   std::string bundle = "com.example.editor") {
        WindowDescriptor made;
        made.id = {process, hash};
        made.processIdentifier = process;
        made.bundleIdentifier = std::move(bundle);
        made.hasPersistentBundleIdentifier = true;
        made.applicationName = "Editor";
        made.title = "Notes " + std::to_string(hash);
        made.role = "AXWindow";
        made.subrole = "AXStandardWindow";
        made.frame = Rect{100, 100, 800, 600};
        made.visibility = WindowVisibility::visibleCandidate;
        made.fullScreen = WindowBooleanState::known(false);
        made.movable = WindowBooleanState::known(true);
        made.resizable = WindowBooleanState::known(true);
        return made;
    }

    // Observes the window and assigns it to `project`; returns its record.
    WindowRecordID assign(const WindowDescriptor& descriptor, const char* project = "school") {
        EXPECT_EQ(
            store.assignWindow(descriptor, ProjectID{project}, AssignmentOrigin::manual(), std::nullopt, {}),
            std::nullopt);
        // A failed assignment has already been reported above; the default identity only lets the
        // test continue.
        return store.recordID(descriptor.id).value_or(WindowRecordID{});
    }

    void TearDown() override {
        for (const std::string& reason : fatalReasons) ADD_FAILURE() << reason;
    }

    VirtualClock clock;
    SimUuidGenerator uuids{1000};
    SimProcessInformation processes{1};
    std::vector<std::string> fatalReasons;
    // Declared last because its environment and handler refer to the members above; it is
    // therefore destroyed before them.
    ProjectStore store{VirtualProject::defaultProjects(), ProjectID{"school"},
                       ProjectStore::Environment{clock, uuids, processes, [this](const std::string& reason) {
                                                     fatalReasons.push_back(reason);
                                                 }}};
};

}  // namespace quorvane::testing
