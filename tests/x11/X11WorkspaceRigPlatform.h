#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/ThreadBackgroundPool.h"
#include "model/ApplicationRoutingRule.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimScreenListing.h"
#include "workspace/WorkspaceRig.h"

namespace quorvane::x11test {

// Runs `task` on the desktop's main executor until it ends; a failure when that takes over a minute.
inline void runOnDesktop(X11TestDesktop& desktop, Task<void> task) {
    bool done = false;
    spawn(desktop.main(), [](Task<void> inner, bool& finished) -> Task<void> {
        co_await std::move(inner);
        finished = true;
    }(std::move(task), done));
    ASSERT_TRUE(desktop.waitUntil([&] { return done; }, std::chrono::seconds(60)));
}

// The descriptor of the window titled so, once the rig's discovery lists it; a failure when it never does.
inline WindowDescriptor managedWindow(X11TestDesktop& desktop, testing::WorkspaceRig& rig,
                                      const std::string& title) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        desktop.settle();
        std::vector<WindowDescriptor> windows;
        runOnDesktop(desktop, [](testing::WorkspaceRig& r, std::vector<WindowDescriptor>& out) -> Task<void> {
            out = co_await r.discovery->refreshWindows();
        }(rig, windows));
        for (const WindowDescriptor& window : windows)
            if (window.title == title) return window;
    }
    ADD_FAILURE() << title << " is not managed";
    return {};
}

// Counts the jobs handed out and not yet ended, run or dropped.
class OutstandingJobs {
public:
    // Wraps `job` so that the count holds it until it has run or been dropped.
    Job track(Job job) {
        ++*count_;
        return [job = std::move(job), done = Done(count_)]() mutable { job(); };
    }
    bool none() const { return count_->load() == 0; }

private:
    // Ends its job's count when the job is destroyed. The count is shared: a timer's job can outlive the
    // wrapper that counted it (the clock drops unfired timers only when it goes).
    struct Done {
        explicit Done(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {}
        Done(Done&&) noexcept = default;
        ~Done() {
            if (count) --*count;
        }
        std::shared_ptr<std::atomic<int>> count;
    };

    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

// Real threads, counting the jobs submitted and not yet ended.
class CountingPool final : public BackgroundPool {
public:
    void submit(Job job) override { threads_.submit(outstanding.track(std::move(job))); }

    OutstandingJobs outstanding;

private:
    ThreadBackgroundPool threads_{3};
};

// Real timers, counting those neither fired and run nor cancelled.
class CountingTimers final : public TimerScheduling {
public:
    explicit CountingTimers(TimerScheduling& timers) : timers_(timers) {}

    TimerToken scheduleAfter(Duration delay, Executor& executor, Job job) override {
        return timers_.scheduleAfter(delay, executor, outstanding.track(std::move(job)));
    }

    OutstandingJobs outstanding;

private:
    TimerScheduling& timers_;
};

// What the workspace rig needs on the X rig besides the desktop: real clocks, sleeps, identifiers and a
// pool, and the rig's one 1280x800 screen.
//
// The desktop's main executor outlives the rig: work the rig left in flight (a scan on the pool, a
// debounced save waiting on a timer, a task not yet started) would otherwise go on reading these services
// after they are gone. `quiesce` lets it end; the destructor quiesces again for what the rig's own
// destruction left behind, and the pool goes first.
struct X11WorkspaceRigPlatform {
    X11WorkspaceRigPlatform() = default;
    X11WorkspaceRigPlatform(const X11WorkspaceRigPlatform&) = delete;
    X11WorkspaceRigPlatform& operator=(const X11WorkspaceRigPlatform&) = delete;
    ~X11WorkspaceRigPlatform() { quiesce(); }

    // The desktop must outlive this platform.
    testing::WorkspaceRigPlatform on(X11TestDesktop& desktop) {
        desktop_ = &desktop;
        return {desktop.main(),
                clock,
                timers,
                pool,
                sleeper,
                uuids,
                desktop.desktop().accessibility(),
                desktop.desktop().applications(),
                processes,
                screens};
    }

    // Saves a workspace into `dataFolder` by an object graph of the test's that is then dropped: recovered
    // from the desktop, changed by `edit`, written and flushed.
    void saveWorkspace(X11TestDesktop& desktop, const std::filesystem::path& dataFolder,
                       const std::function<void(testing::WorkspaceRig&)>& edit) {
        std::filesystem::create_directories(dataFolder);
        testing::WorkspaceRig rig(on(desktop), dataFolder, static_cast<std::int32_t>(::getpid()));
        runOnDesktop(desktop, rig.recover());
        edit(rig);
        runOnDesktop(desktop, [](testing::WorkspaceRig& r) -> Task<void> {
            EXPECT_FALSE((co_await r.mutations.persist(true)).has_value());
        }(rig));
        runOnDesktop(desktop, rig.mutations.flush());
    }

    // An enabled rule that sends the application with `applicationID` to `project`.
    ApplicationRoutingRule routingRule(std::string applicationID, ProjectID project) {
        ApplicationRoutingRule rule;
        rule.id = uuids.makeRandom();
        rule.bundleIdentifier = std::move(applicationID);
        rule.projectID = std::move(project);
        rule.isEnabled = true;
        return rule;
    }

    // Runs main-thread work until no pool job or timer is outstanding and nothing is queued (bounded);
    // a failure when work is still in flight then.
    void quiesce() {
        if (desktop_ == nullptr) return;
        const auto quiet = [this] {
            return pool.outstanding.none() && timers.outstanding.none() &&
                   desktop_->main().pendingCount() == 0;
        };
        EXPECT_TRUE(desktop_->waitUntil(quiet, 30s)) << "background work still runs";
    }

    SystemClock clock;
    CountingTimers timers{clock};
    SystemThreadSleeper sleeper;
    SystemUuidGenerator uuids;
    SystemProcessInformation processes;
    SimScreenListing screens{{PlatformScreen{.number = std::nullopt,
                                             .name = "Main",
                                             .frame = Rect(0, 0, 1280, 800),
                                             .visibleFrame = Rect(0, 0, 1280, 800),
                                             .maximumRefreshRate = 60}}};
    // Last, so that it is destroyed first: what it still runs reads the services above.
    CountingPool pool;

private:
    X11TestDesktop* desktop_ = nullptr;
};

}  // namespace quorvane::x11test
