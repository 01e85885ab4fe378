#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppPlatform.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/EventSubscription.h"
#include "platform/XdgPaths.h"
#include "platform/linux/SystemDesktopAppearance.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemSleepObserver.h"
#include "platform/linux/SystemUserDefaults.h"
#include "platform/linux/SystemUuidGenerator.h"

namespace quorvane {

class ApplicationIconReading;
class PointerLocating;
class X11Desktop;
class SystemDisplays;
class QtScaledScreens;
class X11Keyboard;
class SystemHotKeys;
class SystemKeyboardHold;
class KeyboardLayoutReading;
class SystemGlobalInput;
class SystemWindowImages;
class SystemDockVisibility;
struct X11DesktopOptions;

// The real platform: the X server's desktop, displays and keyboard, logind's sleep notices, the
// preferences file and the workspace file in the user's folders. Main thread; `main` must outlive it.
class SystemAppPlatform {
public:
    // None, with the reason as one sentence, when the X server cannot be reached.
    static std::unique_ptr<SystemAppPlatform> connect(MainExecutor& main, const XdgPaths& paths,
                                                      const EnvironmentLookup& environment,
                                                      std::string& failure);
    ~SystemAppPlatform();
    SystemAppPlatform(const SystemAppPlatform&) = delete;
    SystemAppPlatform& operator=(const SystemAppPlatform&) = delete;

    AppPlatform& platform() { return *platform_; }
    UserDefaultsStoring& defaults() { return defaults_; }
    DesktopAppearanceReading& desktopAppearance() { return desktopAppearance_; }
    ScreenListing& screens();
    PointerLocating& pointer();
    ApplicationIconReading& applicationIcons();
    KeyboardLayoutReading& keyboardLayout() { return *keyboardLayout_; }

    // Calls `handler` on the desktop's event reader thread as soon as it finds the connection to the X
    // server broken.
    EventSubscription observeConnectionLoss(std::function<void()> handler);
    // For a process that ends at once without returning to its event loop (its X server gone): the
    // background jobs running end and those queued never start, then the desktop's, the displays', the
    // keyboard's, the input's and the sleep notices' threads are stopped and joined. The objects built
    // over the platform must not be used afterwards. Main thread.
    void stopThreadsAtOnce();

private:
    SystemAppPlatform(MainExecutor& main, const XdgPaths& paths);
    // Desktop-wide input, the window list and the ghost and canvas overlays of the layout drag and the
    // snapshot animation; the drag follows no pointer when the server has no XInput 2.2.
    static void wireDragAndSnapshotOverlays(SystemAppPlatform& s, const X11DesktopOptions& options);

    MainExecutor& main_;
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    SystemProcessInformation processes_;
    SystemUserDefaults defaults_;
    SystemDesktopAppearance desktopAppearance_;
    std::unique_ptr<SystemSleepObserver> sleep_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<SystemDisplays> displays_;
    // The displays' screens at the toolkit's scale.
    std::unique_ptr<QtScaledScreens> screens_;
    // The desktop's connection sees RandR changes in order with the window events: it starts the displays'
    // configuration before the window manager's moves are observed.
    EventSubscription displayChanges_;
    std::unique_ptr<X11Keyboard> keyboard_;
    std::unique_ptr<KeyboardLayoutReading> keyboardLayout_;
    std::unique_ptr<SystemHotKeys> hotKeys_;
    std::unique_ptr<SystemKeyboardHold> keyboardHold_;
    std::unique_ptr<SystemGlobalInput> input_;
    std::unique_ptr<SystemWindowImages> windowImages_;
    std::unique_ptr<SystemDockVisibility> dockVisibility_;
    std::optional<AppPlatform> platform_;
    // Last, so that it is destroyed first: it runs the jobs still submitted (a window scan at quit reads
    // the desktop, the process information and the clock) and joins while all of them still stand.
    ThreadBackgroundPool pool_{3};
};

}  // namespace quorvane
