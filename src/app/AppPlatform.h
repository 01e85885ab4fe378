#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "persistence/WorkspacePersistenceError.h"
#include "platform/Expected.h"

namespace quorvane {

class MainExecutor;
class ClockReading;
class TimerScheduling;
class BackgroundPool;
class ThreadSleeping;
class UuidGenerating;
class AccessibilityClient;
class AccessibilityTrustProviding;
class WorkspaceApplicationsProviding;
class ProcessInformationReading;
class ScreenListing;
class OnlineDisplayListing;
class DisplayEventObserving;
class SystemSleepObserving;
class HotKeyGrabbing;
class KeyboardHolding;
class UserDefaultsStoring;
class ReduceMotionReading;
class ScreenCaptureAccessChecking;
class DockVisibilityApplying;
class LaunchAtLoginServicing;
class CrashReportSourcing;
class PointerLocating;
class ProjectSwitchOverlaySurface;
class GlobalInputMonitoring;
class DesktopSwitchObserving;
class WindowImageCapturing;
class WindowListReading;
class WindowSnapGhostPanel;
class WindowSnapshotCanvas;

// Everything the composition root takes from the platform: the System implementations in the
// application, the simulated desktop in virtual time in tests. Each must outlive the runtime.
struct AppPlatform {
    MainExecutor& main;
    const ClockReading& clock;
    TimerScheduling& timers;
    BackgroundPool& pool;
    ThreadSleeping& sleeper;
    UuidGenerating& uuids;
    AccessibilityClient& accessibility;
    AccessibilityTrustProviding& trust;
    WorkspaceApplicationsProviding& applications;
    const ProcessInformationReading& processes;
    ScreenListing& screens;
    OnlineDisplayListing& displays;
    DisplayEventObserving& displayEvents;
    SystemSleepObserving& sleep;
    HotKeyGrabbing& hotKeys;
    UserDefaultsStoring& defaults;
    ReduceMotionReading& reduceMotion;
    ScreenCaptureAccessChecking& screenCapture;
    // The workspace file ("workspace-v1.json" in the data folder), or why there is none.
    Expected<std::filesystem::path, WorkspacePersistenceError> workspaceFile;
    // The process's own identifier: its windows are never managed.
    std::int32_t ownProcessIdentifier = 0;
    // Stops the process for a broken workspace invariant.
    std::function<void(const std::string& reason)> fatalStop;
    // Shows the application's own windows in the taskbar or not; none: nothing to apply.
    DockVisibilityApplying* dock = nullptr;
    // The login item and the crash reports of this program; none: the runtime has neither.
    std::shared_ptr<LaunchAtLoginServicing> launchAtLogin{};
    std::shared_ptr<CrashReportSourcing> crashReports{};
    // Where the reason of the last fatal stop is kept, and the home folder that crash summaries redact.
    std::filesystem::path lastFatalReasonFile{};
    std::filesystem::path home{};
    // The pointer and the switch overlay's window; without both no overlay is shown.
    PointerLocating* pointer = nullptr;
    std::shared_ptr<ProjectSwitchOverlaySurface> switchOverlaySurface{};
    // The layout drag and the snapshot animation: desktop-wide input, desktop switches, window images,
    // the window list, and the overlays that draw ghosts and captured images. Any may be absent: the
    // drag then follows no pointer and moves are animated live.
    GlobalInputMonitoring* input = nullptr;
    DesktopSwitchObserving* desktopSwitches = nullptr;
    WindowImageCapturing* windowImages = nullptr;
    WindowListReading* windowList = nullptr;
    std::function<std::unique_ptr<WindowSnapGhostPanel>()> makeGhostPanel{};
    std::function<std::unique_ptr<WindowSnapshotCanvas>()> makeSnapshotCanvas{};
    // Holds the keyboard while a switch brings windows back and moves the focus; none: keys typed then go
    // where the focus is at the time.
    KeyboardHolding* keyboardHold = nullptr;
};

}  // namespace quorvane
