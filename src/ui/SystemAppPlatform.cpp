/*
 * Builds the platform's parts over the X server in dependency order and gathers them into one
 * AppPlatform for the rest of the program. The desktop comes first, then the displays and the
 * keyboard, and a failure in one of these three ends the attempt with a message. AppPlatform is
 * filled once the objects it refers to exist, and its optional members are then set through
 * pointers, partly in wireDragAndSnapshotOverlays. The parts refer to each other by plain
 * references and pointers, so the order of the members and of stopThreadsAtOnce decides whether a
 * user of a part is gone before the part itself.
 */
#include "ui/SystemAppPlatform.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <vector>

#include "app/BuildInfo.h"
#include "app/LastFatalReason.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/linux/SystemCrashReportSource.h"
#include "platform/linux/SystemLaunchAtLogin.h"
#include "platform/linux/SystemXdgPaths.h"
#include "platform/x11/SystemDisplays.h"
#include "platform/x11/SystemGlobalInput.h"
#include "platform/x11/SystemHotKeys.h"
#include "platform/x11/SystemKeyboardHold.h"
#include "platform/x11/SystemKeyboardLayout.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Keyboard.h"
#include "ui/QtScaledScreens.h"
#include "ui/SnapshotCanvasWidget.h"
#include "ui/SystemDockVisibility.h"
#include "ui/WindowSnapGhostPanelWidget.h"
#include "ui/projects/ProjectSwitchOverlayPanelSurface.h"

extern char** environ;

namespace quorvane {

namespace {

// Copies the strings, so the result does not change with later edits of the environment. A null
// environ gives an empty list.
std::vector<std::string> processEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

}  // namespace

// The appearance object is built before the desktop is connected, so the test looks at desktop_ at
// each call. While that is null, before connect has filled it or after stopThreadsAtOnce,
// compositing reads as absent.
SystemAppPlatform::SystemAppPlatform(MainExecutor& main, const XdgPaths& paths)
    : main_(main),
      defaults_(SystemUserDefaults::filePath(paths)),
      // Translucency needs a compositing manager, which owns the screen's _NET_WM_CM_S<n> selection.
      desktopAppearance_(&main, [this] { return desktop_ && desktop_->screenCapture().preflight(); }) {}

// Defined here because the header only forward-declares several of the owned types, and unique_ptr
// needs their full definitions to delete them.
SystemAppPlatform::~SystemAppPlatform() = default;

EventSubscription SystemAppPlatform::observeConnectionLoss(std::function<void()> handler) {
    return desktop_->observeConnectionLoss(std::move(handler));
}

void SystemAppPlatform::stopThreadsAtOnce() {
    // The pool first: its jobs read everything below. Then the order of destruction.
    pool_.abandonQueuedJobs();
    // The input's window lookup holds a raw pointer to the desktop, and the window images were
    // made from the desktop and the displays, so both go before those.
    input_.reset();
    windowImages_.reset();
    // The next three are built over the keyboard connection and must be gone before keyboard_ is.
    hotKeys_.reset();
    keyboardHold_.reset();
    keyboardLayout_.reset();
    keyboard_.reset();
    // Assigning an empty subscription drops the display-change handler, which holds a raw pointer
    // to the displays; it has to go before displays_ does. The scaled screens refer to the
    // displays too and are released in between.
    displayChanges_ = {};
    screens_.reset();
    displays_.reset();
    desktop_.reset();
    sleep_.reset();
}

ApplicationIconReading& SystemAppPlatform::applicationIcons() {
    return desktop_->applications();
}

ScreenListing& SystemAppPlatform::screens() {
    return *screens_;
}

PointerLocating& SystemAppPlatform::pointer() {
    return desktop_->pointer();
}

// Call it with the Qt application already created, since the dock visibility installs an event
// filter on it. `failure` is written only when null is returned. On an early return the half-built
// object is destroyed by its unique_ptr, which undoes the connections made so far.
std::unique_ptr<SystemAppPlatform> SystemAppPlatform::connect(MainExecutor& main, const XdgPaths& paths,
                                                              const EnvironmentLookup& environment,
                                                              std::string& failure) {
    // The constructor is private, so make_unique cannot reach it. The object stays at this heap
    // address after the return, which keeps references to its members valid.
    std::unique_ptr<SystemAppPlatform> system(new SystemAppPlatform(main, paths));
    SystemAppPlatform& s = *system;
    const X11DesktopOptions options =
        X11DesktopOptions::fromEnvironment(environment, systemHomeFolder(), processEnvironment());
    auto desktop = X11Desktop::connect(main, s.pool_, s.clock_, s.processes_, options);
    if (!desktop) {
        failure = std::string(message(desktop.error()));
        return nullptr;
    }
    s.desktop_ = std::move(desktop).value();
    auto displays = SystemDisplays::connect(main, s.uuids_, std::nullopt);
    if (!displays) {
        failure = std::string(message(displays.error()));
        return nullptr;
    }
    s.displays_ = std::move(displays).value();
    s.screens_ = std::make_unique<QtScaledScreens>(*s.displays_);
    // The handler captures the displays by raw pointer. The subscription is declared after
    // displays_, so normal destruction ends it first.
    s.displayChanges_ =
        s.desktop_->observeDisplayChanges([displays = s.displays_.get()] { displays->beginConfiguration(); });
    auto keyboard = X11Keyboard::connect(main, std::nullopt, std::chrono::seconds(2));
    if (!keyboard) {
        failure = std::string(message(keyboard.error()));
        return nullptr;
    }
    s.keyboard_ = std::move(keyboard).value();
    s.hotKeys_ = std::make_unique<SystemHotKeys>(*s.keyboard_);
    s.keyboardHold_ = std::make_unique<SystemKeyboardHold>(*s.keyboard_);
    s.keyboardLayout_ = std::make_unique<SystemKeyboardLayout>(*s.keyboard_);
    s.sleep_ = std::make_unique<SystemSleepObserver>(main);
    // Takes references to objects held by this instance, so each dereferenced pointer must be
    // filled by now. The clock and the displays appear twice because each fills two roles.
    s.platform_.emplace(AppPlatform{main,
                                    s.clock_,
                                    s.clock_,
                                    s.pool_,
                                    s.sleeper_,
                                    s.uuids_,
                                    s.desktop_->accessibility(),
                                    s.desktop_->trust(),
                                    s.desktop_->applications(),
                                    s.processes_,
                                    *s.screens_,
                                    *s.displays_,
                                    *s.displays_,
                                    *s.sleep_,
                                    *s.hotKeys_,
                                    s.defaults_,
                                    s.desktopAppearance_,
                                    s.desktop_->screenCapture(),
                                    WorkspacePersistenceStore::defaultFileURL(paths),
                                    static_cast<std::int32_t>(::getpid()),
                                    [file = lastFatalReasonFile(paths)](const std::string& reason) {
                                        stopForBrokenWorkspaceInvariant(reason, file);
                                    },
                                    nullptr});
    AppPlatform& platform = *s.platform_;
    s.dockVisibility_ = std::make_unique<SystemDockVisibility>(s.desktop_->taskbarListing());
    platform.dock = s.dockVisibility_.get();
    platform.keyboardHold = s.keyboardHold_.get();
    // Must follow the creation of platform_, because it writes into that object.
    wireDragAndSnapshotOverlays(s, options);
    // Serves twice: as a candidate for the program started at login and as the executable whose
    // crash reports are looked for.
    const std::filesystem::path executable = currentExecutablePath();
    platform.launchAtLogin = std::make_shared<SystemLaunchAtLogin>(
        paths.autostartFolder, xdgSystemAutostartFolders(environment),
        launchAtLoginProgram(installedProgramPaths(systemHomeFolder()), executable));
    const AppVersion version = appVersionFromBuildInfo(currentBuildInfo());
    platform.crashReports = std::make_shared<SystemCrashReportSource>(
        executable, CrashReportIdentity{version.version, version.build, currentExecutableBuildId()});
    platform.lastFatalReasonFile = lastFatalReasonFile(paths);
    platform.home = systemHomeFolder();
    platform.pointer = &s.desktop_->pointer();
    ScreenCaptureAccessChecking* capture = &s.desktop_->screenCapture();
    // The overlay draws translucency and fades only where a compositing manager runs: the same test as
    // for window images.
    platform.switchOverlaySurface = std::make_shared<ProjectSwitchOverlayPanelSurface>(
        [capture] { return capture->preflight(); },
        [] {
            // Asked at each call instead of being remembered, since the primary screen can change.
            // Without a screen the overlay gets an empty rectangle.
            const QScreen* primary = QGuiApplication::primaryScreen();
            return primary != nullptr ? primary->geometry() : QRect();
        });
    return system;
}

// Expects desktop_, displays_ and platform_ to be set. The factories stored here capture raw
// pointers into this instance, so they must not be called after it is gone or its desktop has been
// stopped.
void SystemAppPlatform::wireDragAndSnapshotOverlays(SystemAppPlatform& s, const X11DesktopOptions& options) {
    AppPlatform& platform = *s.platform_;
    const X11Desktop* listing = s.desktop_.get();
    // Unlike the earlier connections, the result is not checked and connect goes on without it; a
    // null input is passed on as null in both platform.input and platform.desktopSwitches.
    s.input_ = SystemGlobalInput::connect(
        s.main_, options.display, s.desktop_->pointer(), static_cast<std::int32_t>(::getpid()),
        options.requestTimeout,
        [listing](std::uint32_t window) -> std::optional<SystemGlobalInput::ListedWindow> {
            // A window missing from the desktop's list gives no value, which keeps it distinct
            // from a listed window.
            const auto listed = listing->listedWindow(window);
            if (!listed) return std::nullopt;
            return SystemGlobalInput::ListedWindow{listed->first, listed->second};
        });
    platform.input = s.input_.get();
    platform.desktopSwitches = s.input_.get();
    platform.windowList = &s.desktop_->windowList();
    s.windowImages_ = s.desktop_->makeWindowImages(*s.displays_);
    platform.windowImages = s.windowImages_.get();
    X11Desktop* desktop = s.desktop_.get();
    DesktopAppearanceReading* appearance = &s.desktopAppearance_;
    platform.makeGhostPanel = [desktop, appearance]() -> std::unique_ptr<WindowSnapGhostPanel> {
        // Read afresh at each show: the desktop's scheme, contrast and compositing may change between drags.
        const auto look = [appearance] {
            // `look` holds its own copy of the appearance pointer, so it still works inside the
            // panel after this factory call has returned. One reading supplies the three values,
            // so they belong to the same moment.
            const DesktopAppearance current = appearance->desktopAppearance();
            return WindowSnapGhostLook{current.compositing, current.increasedContrast, current.prefersDark()};
        };
        return std::make_unique<WindowSnapGhostPanelWidget>(&desktop->overlayStacking(), look);
    };
    // The canvas keeps a reference to this clock and reads it for each frame, so a canvas must not
    // outlive the platform.
    const ClockReading* clock = &s.clock_;
    platform.makeSnapshotCanvas = [clock]() -> std::unique_ptr<WindowSnapshotCanvas> {
        return std::make_unique<SnapshotCanvasWidget>(*clock);
    };
}

}  // namespace quorvane
