/*
 * Plays the workspace controller in display tests, with flags that a test can set directly. A
 * display change passes through three calls: pauseForDisplayChange forgets the settled snapshot,
 * admitSettledDisplay remembers a new one, and completeDisplayAdmission records it if it is still
 * the settled one. Between the last two, admissionPending is true.
 */
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "async/OneShot.h"
#include "display/WorkspaceDisplayAdmitting.h"
#include "store/ProjectStore.h"

namespace quorvane::testing {

// The workspace controller's side of display admission as its own subsystem will do it, over a real
// project store: pausing closes the store's geometry lease, admission opens a new one, and a completed
// admission records the snapshot as the store's capture topology.
class FakeDisplayWorkspace final : public WorkspaceDisplayAdmitting {
public:
    explicit FakeDisplayWorkspace(ProjectStore& store) : store_(store) {}

    // Clearing settled_ invalidates a hand-over already under way: its snapshot no longer equals
    // the settled one, so it ends without recording anything.
    void pauseForDisplayChange() override {
        store_.pauseGeometry();
        settled_.reset();
        admissionPending = false;
        ++layoutGeneration;
    }
    void admitSettledDisplay(const DisplayTopologySnapshot& snapshot) override {
        if (!granted_ || stopped_) return;
        settled_ = snapshot;
        admissionPending = true;
        store_.resumeGeometry();
    }
    // Looks at the lease but not at accepting_, while recoveryRequestsAdmitted does the opposite.
    // A completed admission needs both.
    bool geometryWritesAdmitted() const override {
        return !commandsClosed_ && !store_.geometryIsPaused().get() && granted_ && !stopped_;
    }
    bool recoveryRequestsAdmitted() const override {
        return !commandsClosed_ && accepting_ && granted_ && !stopped_;
    }
    bool accessibilityIsGranted() const override { return granted_; }
    bool windowCommandsAreClosed() const override { return commandsClosed_; }
    bool acceptsRecoveryRequests() const override { return accepting_; }
    bool recoveryHasStopped() const override { return stopped_; }
    std::optional<TaskHandle<void>> switchTask() const override { return runningSwitch; }
    void setOnDisplayRuntimeChanged(std::function<void()> callback) override {
        onRuntimeChanged_ = std::move(callback);
    }

    // Takes the snapshot by value, since the coroutine may outlive the caller's object while it is
    // suspended. handOvers is raised on entry, so hand-overs that are held or come to nothing
    // count too. The conditions are checked after the wait, because a test can pause the workspace
    // or withdraw the permission meanwhile.
    Task<void> completeDisplayAdmission(DisplayTopologySnapshot snapshot) override {
        ++handOvers;
        if (holdHandOvers) {
            OneShot<bool> release;
            heldHandOvers.push_back(release);
            co_await release;
        }
        if (!recoveryRequestsAdmitted()) co_return;
        if (geometryWritesAdmitted() && settled_ == snapshot) {
            admissionPending = false;
            store_.setDisplayCaptureTopology(snapshot);
            admitted.push_back(snapshot);
        }
    }

    void setAccessibilityGranted(bool granted) {
        granted_ = granted;
        announce();
    }
    void acceptRecoveryRequests() {
        accepting_ = true;
        announce();
    }
    void setAccepting(bool accepting) { accepting_ = accepting; }
    const std::optional<DisplayTopologySnapshot>& settled() const { return settled_; }
    bool hasRuntimeCallback() const { return static_cast<bool>(onRuntimeChanged_); }

    bool admissionPending = false;
    int layoutGeneration = 0;
    int handOvers = 0;
    bool holdHandOvers = false;
    std::vector<OneShot<bool>> heldHandOvers;
    std::vector<DisplayTopologySnapshot> admitted;
    std::optional<TaskHandle<void>> runningSwitch;

private:
    void announce() {
        if (onRuntimeChanged_) onRuntimeChanged_();
    }

    ProjectStore& store_;
    // These defaults grant everything, so at first only the store's lease can hold back geometry
    // writes.
    bool granted_ = true;
    bool commandsClosed_ = false;
    bool accepting_ = true;
    bool stopped_ = false;
    std::optional<DisplayTopologySnapshot> settled_;
    std::function<void()> onRuntimeChanged_;
};

}  // namespace quorvane::testing
