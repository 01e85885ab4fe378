/*
 * Sets up a window observation controller on a simulated desktop and gives tests the means to
 * drive and inspect it. Application events reach the controller by two routes, from the desktop
 * itself and from a test's own announcement, both through one wrapper. A test calls start, causes
 * something on the desktop, moves virtual time with advance, and then reads the recorded events,
 * log lines, managed windows or pending bursts. Nothing waits on real time, so work goes on when
 * the test moves it along.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "observation/WindowObservationController.h"
#include "persistence/ScriptedPersistence.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "tracking/DiscoveryControllerFixture.h"

namespace quorvane {

// The simulated desktop's applications, plus events a test announces itself (a launch notification for
// an application already observed, an activation whose unhiding went unannounced).
class AnnouncingApplications final : public WorkspaceApplicationsProviding {
public:
    // Keeps a reference, so the wrapped provider must outlive this object.
    explicit AnnouncingApplications(WorkspaceApplicationsProviding& inner) : inner_(inner) {}

    DesktopRead<std::vector<RunningApplication>> runningApplications() override {
        return inner_.runningApplications();
    }
    DesktopRead<std::optional<RunningApplication>> frontmostApplication() override {
        return inner_.frontmostApplication();
    }
    bool activate(std::int32_t pid) override { return inner_.activate(pid); }
    void launch(std::string_view identifier, LaunchCompletion completion) override {
        inner_.launch(identifier, std::move(completion));
    }
    EventSubscription subscribe(ApplicationEventHandler handler) override {
        // One handler shared by two routes: the map, which announce reads, and the forwarder
        // subscribed to the inner provider.
        auto shared = std::make_shared<ApplicationEventHandler>(std::move(handler));
        const int id = nextID_++;
        handlers_[id] = shared;
        auto inner = std::make_shared<EventSubscription>(
            inner_.subscribe([shared](const ApplicationEvent& event) { (*shared)(event); }));
        // Cancelling ends both routes. The action owns the inner subscription, which so lives as
        // long as the outer one, and it uses this object, which therefore has to outlive the
        // subscriptions it gives out.
        return EventSubscription([this, id, inner] {
            handlers_.erase(id);
            inner->cancel();
        });
    }

    // Delivered at once, as on the main thread.
    void announce(ApplicationEventKind kind, const RunningApplication& application) {
        // The handlers are copied before the calls because one of them may subscribe or cancel,
        // which would change the map in mid-loop. A handler cancelled during the delivery is still
        // called this once.
        std::vector<std::shared_ptr<ApplicationEventHandler>> current;
        for (const auto& [id, handler] : handlers_) current.push_back(handler);
        for (const auto& handler : current) (*handler)({kind, application});
    }
    std::size_t subscriberCount() const { return handlers_.size(); }

private:
    WorkspaceApplicationsProviding& inner_;
    std::map<int, std::shared_ptr<ApplicationEventHandler>> handlers_;
    int nextID_ = 0;
};

// An observation controller over the simulated desktop, with a discovery controller, a project store and a
// mutation controller that counts saves. Time is virtual; scans and observer reads wait on the manual pool
// until `settle`.
class ObservationControllerFixture : public DiscoveryControllerFixture {
protected:
    using Kind = WindowObservationEventKind;

    void TearDown() override {
        // Observation stops first so that nothing new begins while the remaining bursts run out. A
        // test may have dropped the controller already, hence the check.
        if (observation) observation->stopObserving();
        endBursts();
        DiscoveryControllerFixture::TearDown();
    }

    std::shared_ptr<WindowObservationController> makeObservation(
        ProjectStore* projectStore, WorkspaceMutationController* mutationController) {
        // The clock fills two of the slots, so both uses follow the same virtual time. The
        // applications wrapper is passed instead of the desktop's own provider; otherwise announce
        // would not reach the controller.
        return WindowObservationController::create(
            projectStore, mutationController,
            {&desktop.accessibility(), &applications, &desktop.processes(), &main, &pool, &clock, &clock,
             &uuids});
    }

    void start() {
        observation->startObserving(controller);
        settle();
    }
    void advance(double seconds) {
        // The clock moves first, and settle then runs the work that has come due.
        clock.advance(durationFromSeconds(seconds));
        settle();
    }
    // Past every burst started so far (each step waits from the end of the one before).
    void endBursts() {
        // Twenty steps of one second, not one jump of twenty: the next wait in a burst starts only
        // once the earlier one has been settled, so a single jump would end just the first.
        for (int second = 0; second < 20; ++second) advance(1);
    }

    // Kind and process of each recorded event, newest first.
    std::vector<std::pair<Kind, std::int32_t>> recordedEvents() const {
        std::vector<std::pair<Kind, std::int32_t>> recorded;
        for (const WindowObservationEvent& event : observation->events().get())
            recorded.emplace_back(event.kind, event.processIdentifier);
        return recorded;
    }
    int countEvents(Kind kind, std::int32_t pid) const {
        int count = 0;
        for (const auto& [each, process] : recordedEvents()) count += each == kind && process == pid ? 1 : 0;
        return count;
    }
    std::vector<std::string> logLines(std::string_view category) const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : logs->entries())
            if (entry.category == category) lines.push_back(entry.message);
        return lines;
    }
    // Compares the whole identifier, so another window of the same process does not count.
    bool isManaged(const WindowIdentifier& window) const {
        for (const WindowDescriptor& each : controller->managedWindows().get())
            if (each.id == window) return true;
        return false;
    }
    // The flag tells the two kinds of burst apart: true asks for the full one, false for the one
    // set off by an event. Both can be looked up for the same process.
    bool fullBurstPending(std::int32_t pid) const {
        return observation->discoveryRetries().isPending(pid, true);
    }
    bool eventBurstPending(std::int32_t pid) const {
        return observation->discoveryRetries().isPending(pid, false);
    }

    // The order of these members matters. The sink exists before the scope built from it, and the
    // observation controller comes last because it is given pointers to the mutation controller
    // and the applications, so the fixture lets go of it before they are destroyed.
    std::shared_ptr<CaptureLogSink> logs = std::make_shared<CaptureLogSink>();
    ScopedLogSink scopedLogs{logs};
    std::shared_ptr<testing::ScriptedPersistence> persistence =
        std::make_shared<testing::ScriptedPersistence>();
    WorkspaceMutationController mutations{main, *store, persistence};
    AnnouncingApplications applications{desktop.applications()};
    std::shared_ptr<WindowObservationController> observation = makeObservation(store.get(), &mutations);
};

}  // namespace quorvane
