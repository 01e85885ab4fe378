/*
 * Builds a project store on virtual time, simulated processes and generated UUIDs for tests to
 * drive and inspect. A test describes a window with makeWindow, passes it to assign, and reads the
 * outcome through recordOf or the store's observable fields, whose changes AnnouncementCounter can
 * count.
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

inline constexpr double kStartDate = 800'000'000;  // seconds since 2001-01-01

inline ProjectID pid(const char* text) {
    return ProjectID{text};
}

// Process and hash together form the window's id, so two windows of one process need different
// hashes.
inline WindowDescriptor makeWindow(std::int32_t process, std::uint64_t hash,
                                   Rect frame = {100, 100, 800, 600},
                                   std::string bundle = "com.example.editor") {
    WindowDescriptor window;
    window.id = {process, hash};
    window.processIdentifier = process;
    window.bundleIdentifier = std::move(bundle);
    window.hasPersistentBundleIdentifier = true;
    window.applicationName = "Editor";
    window.title = "Notes";
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.frame = frame;
    window.visibility = WindowVisibility::visibleCandidate;
    window.fullScreen = WindowBooleanState::known(false);
    window.movable = WindowBooleanState::known(true);
    window.resizable = WindowBooleanState::known(true);
    return window;
}

inline WindowRecoveryMatch match(const WindowRecordID& record, const WindowIdentifier& window) {
    WindowRecoveryMatch made;
    made.recordID = record;
    made.windowID = window;
    return made;
}

// A store on the default projects ("school" active) with virtual time, counting UUIDs and a fatal
// stop that records its reasons instead of ending the process.
class StoreFixture : public ::testing::Test {
protected:
    // Members are initialized before this body runs, so the default store already exists when the
    // wall time is set.
    StoreFixture() { clock.setWallNow(WallTime{kStartDate}); }

    std::unique_ptr<ProjectStore> makeStore(std::vector<VirtualProject> projects, ProjectID active) {
        // The handler records the reason and returns, so the store carries on after a fatal
        // condition and the test can examine it.
        return std::make_unique<ProjectStore>(
            std::move(projects), std::move(active),
            ProjectStore::Environment{clock, uuids, processes,
                                      [this](const std::string& reason) { fatalReasons.push_back(reason); }});
    }

    // Observes the window and assigns it to `project` by hand; returns its record.
    WindowRecordID assign(const WindowDescriptor& window, const char* project = "school") {
        // EXPECT rather than ASSERT, which works only in functions returning void.
        EXPECT_EQ(store->assignWindow(window, pid(project), AssignmentOrigin::manual(), std::nullopt, {}),
                  std::nullopt);
        return *store->recordID(window.id);
    }

    PersistedWindowRecord recordOf(const WindowRecordID& id) { return *store->record(id); }

    void advance(double seconds) { clock.advance(durationFromSeconds(seconds)); }

    // A test that provokes a fatal stop must clear the list itself. The message is evaluated only
    // on failure, so front() never meets an empty list.
    void TearDown() override { EXPECT_TRUE(fatalReasons.empty()) << fatalReasons.front(); }

    VirtualClock clock;
    SimUuidGenerator uuids{1000};
    SimProcessInformation processes{1};
    std::vector<std::string> fatalReasons;
    // Declared last: makeStore uses the members above, which must exist before the store and
    // outlive it.
    std::unique_ptr<ProjectStore> store = makeStore(VirtualProject::defaultProjects(), pid("school"));
};

// Counts the announcements of one store field.
class AnnouncementCounter {
public:
    // The callback holds this, so a counter must stay where it was built. Subscribing does not
    // itself count; only later announcements do.
    template <class T>
    AnnouncementCounter(ProjectStore& store, const Observable<T>& field)
        : connection_(store.subscribe(field, [this](const T&) { ++count; })) {}
    int count = 0;

private:
    Connection connection_;
};

}  // namespace quorvane::testing
