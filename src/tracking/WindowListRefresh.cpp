/*
 * Starts full scans of the running applications' windows in two ways, both using the controller's
 * main-thread state. The board's scan is spawned and left to run, with `isScanning` keeping a
 * second one out; the awaited scans share one coroutine that applies the result and returns the
 * managed list. Either way the topology generation and the removal epoch are taken before the scan
 * starts, so that what changed meanwhile can be told when it ends.
 */
#include "tracking/WindowListRefresh.h"

#include <algorithm>
#include <utility>

#include "async/TaskHandle.h"
#include "model/LocalizedText.h"
#include "platform/LogCategories.h"
#include "tracking/WindowDiscoveryController.h"

namespace quorvane {

void sortRunningApplications(std::vector<RunningApplicationInfo>& applications) {
    // Stable, so applications whose names compare equal keep the order the system gave them.
    std::stable_sort(applications.begin(), applications.end(),
                     [](const RunningApplicationInfo& a, const RunningApplicationInfo& b) {
                         return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
                     });
}

DesktopRead<std::vector<RunningApplicationInfo>> WindowDiscoveryController::runningApplications() const {
    const std::int32_t ownPid = environment_.processes->ownPid();
    const auto running = environment_.applications->runningApplications();
    if (!running) {
        logging::windowing().error("Could not read the running applications: %{public}s",
                                   std::string(message(running.error())));
        return Unexpected{running.error()};
    }
    std::vector<RunningApplicationInfo> applications;
    for (const RunningApplication& application : *running)
        if (auto info = runningApplicationInfo(application, ownPid)) applications.push_back(std::move(*info));
    sortRunningApplications(applications);
    return applications;
}

void WindowDiscoveryController::refresh(bool accessibilityTrusted) {
    if (!accessibilityTrusted) {
        errorMessage_.set("Quorvane needs a window manager before it can enumerate windows.");
        logging::windowing().error("Window discovery blocked because no window manager is running");
        return;
    }
    // `scanAndApply` neither sets nor checks this flag, so an awaited scan can overlap the
    // board's.
    if (isScanning_.get()) return;
    auto applications = runningApplications();
    // Without an answer the windows known so far stay as they are; a later refresh asks again.
    if (!applications) return;
    // Set only once the applications are known: the early return above would otherwise leave it
    // true with no scan to clear it.
    isScanning_.set(true);
    errorMessage_.set(std::nullopt);
    const auto expectedGeneration = currentGeneration();
    const std::uint64_t removalEpoch = beginFullScan();
    spawn(*environment_.mainExecutor, scan(service_, std::move(applications).value(), weak_from_this(),
                                           expectedGeneration, removalEpoch));
}

Task<std::vector<WindowDescriptor>> WindowDiscoveryController::refreshWindows() {
    return scanAndApply(true);
}

Task<std::vector<WindowDescriptor>> WindowDiscoveryController::discoverWindowsForRecovery() {
    return scanAndApply(false);
}

Task<std::vector<WindowDescriptor>> WindowDiscoveryController::scanAndApply(bool bindsRecoveredWindows) {
    const auto running = runningApplications();
    // Without an answer nothing is scanned and the windows known so far stay as they are.
    if (!running) co_return managedWindows_.get();
    const std::vector<RunningApplicationInfo>& applications = *running;
    // If this reads 7 and a display change makes it 8 during the scan, `apply` drops the result.
    const auto expectedGeneration = currentGeneration();
    const std::uint64_t removalEpoch = beginFullScan();
    // Taken before the suspension, because `this` may be gone when the coroutine resumes; from
    // there on only `self` is used.
    const std::weak_ptr<WindowDiscoveryController> weak = weak_from_this();
    auto scanning = discoverOnBackground(*environment_.background, service_, applications);
    const WindowDiscoverySnapshot snapshot = co_await std::move(scanning);
    const auto self = weak.lock();
    if (!self) co_return std::vector<WindowDescriptor>{};
    // `finishesScan` is false so that a board scan still in flight keeps its `isScanning`.
    self->apply(snapshot, applications, false, bindsRecoveredWindows, expectedGeneration, removalEpoch);
    // Comes after `apply`, which still needs the removals remembered since this epoch, and runs
    // even when the scan was dropped, or they would be kept for a scan that has ended.
    self->endFullScan(removalEpoch);
    co_return self->managedWindows_.get();
}

}  // namespace quorvane
