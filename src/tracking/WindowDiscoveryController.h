#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/Executor.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "model/WindowDescriptor.h"
#include "platform/AccessibilityClient.h"
#include "platform/ProcessInformationReading.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "tracking/WindowListRefresh.h"
#include "windows/ManagedWindowRegistry.h"
#include "windows/SavedWindowMatcher.h"
#include "windows/WindowScan.h"

namespace quorvane {

class ProjectStore;

// One window's fresh descriptor, for the frame capture.
class WindowFrameReconciling {
public:
    virtual ~WindowFrameReconciling() = default;
    virtual Task<std::optional<WindowDescriptor>> currentDescriptor(WindowIdentifier window,
                                                                    RunningApplicationInfo application) = 0;
};

// The main-thread owner of what the system knows about other applications' live windows: the registry of
// managed windows, the per-process results of the last scans, the published window and issue lists and
// the last binding of live windows to saved records. Scans run on the background pool on a copy of the
// discovery service and are applied on the main thread, in the order they end; a scan that overlapped a
// display change (the store's topology generation moved) is dropped. Tasks hold the controller weakly.
class WindowDiscoveryController final : public std::enable_shared_from_this<WindowDiscoveryController>,
                                        public WindowFrameReconciling,
                                        public WorkspaceWindowReconciling,
                                        public WorkspaceRecoveryDiscovering {
public:
    struct Environment {
        MainExecutor* mainExecutor;
        BackgroundPool* background;
        // Answers the "is this element still valid" read of the scan merge, on the main thread.
        AccessibilityClient* elements;
        WorkspaceApplicationsProviding* applications;
        const ProcessInformationReading* processes;
        const ClockReading* clock;
    };
    using ChangeListener = std::function<void(const ManagedWindowRegistryChange&)>;

    // Without a store nothing is compared against a topology generation, reported to a store or bound.
    // The store, when given, must outlive the controller.
    static std::shared_ptr<WindowDiscoveryController> create(WindowDiscoveryService service,
                                                             WindowRecoveryMatcher recoveryMatcher,
                                                             ProjectStore* projectStore,
                                                             Environment environment);

    WindowDiscoveryController(const WindowDiscoveryController&) = delete;
    WindowDiscoveryController& operator=(const WindowDiscoveryController&) = delete;

    // ---- Published state (subscribe through `subscribe`) ----
    const Observable<ManagedWindowRegistry>& registry() const { return registry_; }
    const Observable<std::map<std::int32_t, std::vector<WindowDiscoveryIssue>>>& issuesByProcess() const {
        return issuesByProcess_;
    }
    const Observable<std::map<std::int32_t, int>>& filteredWindowsByProcess() const {
        return filteredWindowsByProcess_;
    }
    const Observable<std::set<std::int32_t>>& knownProcessIdentifiers() const {
        return knownProcessIdentifiers_;
    }
    const Observable<std::set<std::int32_t>>& reconcilingProcessIdentifiers() const { return reconciling_; }
    const Observable<std::set<std::int32_t>>& pendingReconciliations() const { return pending_; }
    const Observable<std::unordered_set<WindowIdentifier>>& destroyedDuringScan() const {
        return destroyedDuringScan_;
    }
    // Every registry window in the descriptor order.
    const Observable<std::vector<WindowDescriptor>>& managedWindows() const { return managedWindows_; }
    // The registry's visible candidates.
    const Observable<std::vector<WindowDescriptor>>& windows() const { return windows_; }
    const Observable<std::vector<WindowDiscoveryIssue>>& issues() const { return issues_; }
    const Observable<int>& applicationsScanned() const { return applicationsScanned_; }
    const Observable<int>& filteredWindows() const { return filteredWindows_; }
    const Observable<double>& elapsedMilliseconds() const { return elapsedMilliseconds_; }
    const Observable<std::optional<WallTime>>& lastScanDate() const { return lastScanDate_; }
    const Observable<bool>& isScanning() const { return isScanning_; }
    const Observable<std::optional<std::string>>& errorMessage() const { return errorMessage_; }
    const Observable<std::optional<WindowRecoveryResult>>& recoveryResult() const { return recoveryResult_; }

    template <class T>
    [[nodiscard]] Connection subscribe(const Observable<T>& field,
                                       std::type_identity_t<UniqueFunction<void(const T&)>> callback) {
        // The field is a member of this (non-const) controller; the accessors only hand it out read-only.
        return const_cast<Observable<T>&>(field).subscribe(std::move(callback));
    }

    // Receives every registry change; while set, the controller binds no recovered windows itself.
    void setOnWindowsChanged(ChangeListener listener) { onWindowsChanged_ = std::move(listener); }

    // ---- Per-application rescans and removals ----
    // Rescans the application; requests during a rescan in flight give exactly one further rescan.
    void reconcileApplication(const RunningApplicationInfo& application);
    // A window the observers saw destroyed.
    void removeWindow(const WindowIdentifier& window);
    // An application that terminated, or was hidden (its bindings are then suspended, not forgotten).
    void removeApplicationWindows(std::int32_t processIdentifier, bool applicationHidden);
    // The minimised state that the echo of the system's own minimise or restore reported, which starts no
    // rescan: the registry takes it and publishes it as a rescan would. Nothing for a window not managed.
    void noteMinimizedState(const WindowIdentifier& window, bool minimized);

    // Reads the window's title again on the pool; when it changed, the registry takes it and publishes it
    // (no rescan, no burst) and the store takes it into the window's fingerprint and record. True when the
    // record's stored title changed.
    Task<bool> refreshWindowTitle(WindowIdentifier window);

    // ---- Applying scans ----
    // Folds a scan of `applications` into the registry, publishes it and, when asked, binds recovered
    // windows. False (and only `isScanning` cleared when `finishesScan`) when `expectedGeneration` is given
    // and differs from the store's topology generation, or there is no store. A scan that began at
    // `removalEpoch` (see `beginFullScan`) brings back no window or application removed since, and takes
    // nothing from an application it did not list that was rescanned since (one started after the scan
    // read the running applications): that application's windows stay as its own rescan found them.
    bool apply(const WindowDiscoverySnapshot& snapshot,
               const std::vector<RunningApplicationInfo>& applications, bool finishesScan,
               bool bindsRecoveredWindows, std::optional<std::uint64_t> expectedGeneration,
               std::optional<std::uint64_t> removalEpoch = std::nullopt);
    // Folds a rescan of one application into the registry; windows of other processes stay as they are.
    void applyApplicationScan(const WindowDiscoverySnapshot& snapshot, std::int32_t processIdentifier,
                              const std::string& bundleIdentifier);

    // ---- Window lists (WindowListRefresh.cpp) ----
    // Rescans every running application, applies the scan and binds recovered windows; returns
    // `managedWindows` as they are afterwards, whether or not the scan was applied.
    Task<std::vector<WindowDescriptor>> refreshWindows() override;
    // The same without binding: no recovery result is recorded and the change listener is not called.
    Task<std::vector<WindowDescriptor>> discoverWindowsForRecovery() override;
    // Starts a full scan for the board (no-op while one runs); without trust only reports why not.
    void refresh(bool accessibilityTrusted);
    // The running applications a scan starts from, by name; an error (logged) when the system did not
    // answer, so that nothing is taken for "no application runs".
    DesktopRead<std::vector<RunningApplicationInfo>> runningApplications() const;

    // The window's descriptor from a fresh scan of its application, not applied; none when the window is
    // not the application's or not managed.
    Task<std::optional<WindowDescriptor>> currentDescriptor(WindowIdentifier window,
                                                            RunningApplicationInfo application) override;

private:
    WindowDiscoveryController(WindowDiscoveryService service, WindowRecoveryMatcher recoveryMatcher,
                              ProjectStore* projectStore, Environment environment);

    void startReconciliation(RunningApplicationInfo application);
    static Task<void> reconcile(WindowDiscoveryService service, RunningApplicationInfo application,
                                std::weak_ptr<WindowDiscoveryController> weak,
                                std::optional<std::uint64_t> expectedGeneration);
    static Task<void> scan(WindowDiscoveryService service, std::vector<RunningApplicationInfo> applications,
                           std::weak_ptr<WindowDiscoveryController> weak,
                           std::optional<std::uint64_t> expectedGeneration, std::uint64_t removalEpoch);
    Task<std::vector<WindowDescriptor>> scanAndApply(bool bindsRecoveredWindows);
    static Task<bool> readTitle(WindowDiscoveryService service, std::weak_ptr<WindowDiscoveryController> weak,
                                WindowIdentifier window, AccessibilityElement element);
    bool applyTitle(const WindowIdentifier& window, const std::optional<std::string>& title);

    std::optional<std::uint64_t> currentGeneration() const;
    bool generationMatches(const std::optional<std::uint64_t>& expected) const;

    // A full scan notes the removal epoch when it starts and hands it back when it ends, so removals
    // during it, and applications rescanned during it, are remembered exactly as long as some scan may
    // still undo them.
    std::uint64_t beginFullScan();
    void endFullScan(std::uint64_t removalEpoch);
    void noteRemoval(std::int32_t processIdentifier, const std::optional<WindowIdentifier>& window);
    void noteApplicationRescan(std::int32_t processIdentifier);
    // Takes out of a scan begun at `removalEpoch` the windows destroyed since and the scanned applications
    // removed since (also from `scannedProcesses`); gives those applications, and the applications the scan
    // did not list that were rescanned since: the registry keeps what it holds of all of them.
    std::set<std::int32_t> takeOutRemovalsSince(std::uint64_t removalEpoch, WindowDiscoverySnapshot& snapshot,
                                                std::set<std::int32_t>& scannedProcesses) const;

    void updateProjectStore(const std::unordered_set<WindowIdentifier>& added,
                            const std::unordered_set<WindowIdentifier>& removed);
    void publishWindows();
    void refreshSummary();
    void bindRecoveredWindows(const ManagedWindowRegistryChange& change,
                              const std::unordered_set<std::string>& additionalBundleIdentifiers);

    WindowDiscoveryService service_;
    WindowRecoveryMatcher recoveryMatcher_;
    ProjectStore* projectStore_;
    Environment environment_;

    Observable<ManagedWindowRegistry> registry_;
    Observable<std::map<std::int32_t, std::vector<WindowDiscoveryIssue>>> issuesByProcess_;
    Observable<std::map<std::int32_t, int>> filteredWindowsByProcess_;
    Observable<std::set<std::int32_t>> knownProcessIdentifiers_;
    Observable<std::set<std::int32_t>> reconciling_;
    Observable<std::set<std::int32_t>> pending_;
    Observable<std::unordered_set<WindowIdentifier>> destroyedDuringScan_;
    Observable<std::vector<WindowDescriptor>> managedWindows_;
    Observable<std::vector<WindowDescriptor>> windows_;
    Observable<std::vector<WindowDiscoveryIssue>> issues_;
    Observable<int> applicationsScanned_{0};
    Observable<int> filteredWindows_{0};
    Observable<double> elapsedMilliseconds_{0};
    Observable<std::optional<WallTime>> lastScanDate_;
    Observable<bool> isScanning_{false};
    Observable<std::optional<std::string>> errorMessage_;
    Observable<std::optional<WindowRecoveryResult>> recoveryResult_;
    ChangeListener onWindowsChanged_;

    std::uint64_t removalEpoch_ = 0;
    std::unordered_map<std::int32_t, std::uint64_t> applicationRemovalEpochs_;
    std::unordered_map<WindowIdentifier, std::uint64_t> windowRemovalEpochs_;
    // Applications whose own rescan was applied while a full scan ran, by the epoch it was applied at.
    std::unordered_map<std::int32_t, std::uint64_t> applicationRescanEpochs_;
    std::multiset<std::uint64_t> fullScansInFlight_;
};

// Runs the scan on the pool; the awaiting task resumes on its own executor.
Task<WindowDiscoverySnapshot> discoverOnBackground(BackgroundPool& pool, WindowDiscoveryService service,
                                                   std::vector<RunningApplicationInfo> applications);

// The issues of each process, in the order they arose.
std::map<std::int32_t, std::vector<WindowDiscoveryIssue>> groupIssuesByProcess(
    const std::vector<WindowDiscoveryIssue>& issues);

// The application as the scans see it; none for the own process, a hidden application or one that is not
// regular.
std::optional<RunningApplicationInfo> runningApplicationInfo(const RunningApplication& application,
                                                             std::int32_t ownProcessIdentifier);

}  // namespace quorvane
