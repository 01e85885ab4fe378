#include "ui/QuorvaneApplication.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/AppRuntimeController.h"
#include "app/TestHostDetection.h"
#include "app/WorkspaceTerminationDelegate.h"
#include "platform/LogCategories.h"
#include "platform/LogSinking.h"
#include "platform/UserDefaultsStoring.h"
#include "platform/linux/ApplicationInstance.h"
#include "platform/linux/JournaldLogSink.h"
#include "platform/linux/SystemXdgPaths.h"
#include "platform/x11/X11DisplayCheck.h"
#include "recovery/ApplicationRecoveryController.h"
#include "ui/AppearancePalette.h"
#include "ui/QtMainExecutor.h"
#include "ui/QuitSignalNotifier.h"
#include "ui/SystemAppPlatform.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardNavigationActions.h"
#include "ui/models/SettingsRouter.h"
#include "ui/settings/SettingsWindowPresenter.h"
#include "ui/settings/SnapshotAnimationSettingsView.h"

namespace quorvane {

namespace {

std::optional<std::string> environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

int fail(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
}

}  // namespace

int runQuorvaneApplication(int argc, char** argv) {
    installLogSink(makeSystemLogSink());
    const EnvironmentLookup environment = environmentValue;

    if (const auto problem = x11DisplayProblem())
        return fail("Quorvane needs an X11 desktop session: " + *problem);
    const auto paths = systemXdgPaths();
    if (!paths) return fail("Quorvane cannot find a home folder to keep its files in.");

    // One process writes the workspace file: a second launch asks the first to reopen and ends.
    std::optional<std::filesystem::path> runtimeFolder;
    if (const auto folder = environment("XDG_RUNTIME_DIR")) runtimeFolder = *folder;
    const auto lockPath = SingleInstanceLock::defaultPath(runtimeFolder, paths->dataFolder);
    auto [outcome, lock] = SingleInstanceLock::acquire(lockPath);
    if (outcome == SingleInstanceLock::Outcome::heldElsewhere) {
        if (!activateRunningInstance()) std::puts("Quorvane is already running.");
        return 0;
    }
    if (outcome == SingleInstanceLock::Outcome::failed)
        return fail("Quorvane cannot lock " + homeAbbreviated(lockPath, systemHomeFolder()) + ".");

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Quorvane");
    QApplication::setDesktopFileName("com.ulvek.quorvane");
    QtMainExecutor main(application);

    std::string failure;
    auto system = SystemAppPlatform::connect(main, *paths, environment, failure);
    if (!system) return fail("Quorvane needs an X11 desktop session: " + failure);
    const std::string appearance = system->defaults().stringForKey("appearancePreference").value_or("system");
    applyAppearance(application, appearance);

    const auto delegate = std::make_shared<WorkspaceTerminationDelegate>(main, system->platform().timers);
    std::shared_ptr<AppRuntimeController> runtime;
    if (!isRunningTests(environment)) {
        runtime = AppRuntimeController::live(system->platform());
        const std::weak_ptr<AppRuntimeController> weak = runtime;
        delegate->flushBeforeTermination = [runtime]() -> Task<void> { co_await runtime->stop(); };
        QObject::connect(&application, &QGuiApplication::applicationStateChanged,
                         [weak](Qt::ApplicationState state) {
                             if (const auto strong = weak.lock(); strong && state == Qt::ApplicationActive)
                                 strong->applicationBecameActive();
                         });
        runtime->start();
        logging::lifecycle().notice("Quorvane launched");
        main.post([weak] {
            if (const auto strong = weak.lock()) strong->applicationDidFinishLaunching();
        });
    }

    // Every quit asks the delegate; only its reply ends the loop.
    const auto requestQuit = [delegate] {
        if (delegate->shouldTerminate([] { QCoreApplication::exit(0); }) ==
            WorkspaceTerminationDelegate::TerminateReply::now)
            QCoreApplication::exit(0);
    };
    QuitSignalNotifier quitSignals(requestQuit);

    // The settings window, opened on the shared router's page by the board's settings button and Ctrl+,.
    SettingsRouter settingsRouter;
    AppearancePreferenceSetting appearancePreference(system->defaults());
    AbsentOnboardingRestart onboardingRestart;
    std::unique_ptr<SettingsWindowPresenter> settings;
    SettingsPageSlots settingsSlots;
    UserDefaultsStoring* defaults = &system->defaults();
    ScreenCaptureAccessChecking* screenCapture = &system->platform().screenCapture;
    settingsSlots.windowAnimations = [defaults, screenCapture]() -> QWidget* {
        return new SnapshotAnimationSettingsView(*defaults, *screenCapture);
    };
    if (runtime) {
        settings = std::make_unique<SettingsWindowPresenter>(
            SettingsWindowContext{*runtime,
                                  settingsRouter,
                                  appearancePreference,
                                  nullptr,
                                  onboardingRestart,
                                  {},
                                  [weak = std::weak_ptr<AppRuntimeController>(runtime)] {
                                      if (const auto strong = weak.lock())
                                          if (auto* recovery = strong->applicationRecoveryController())
                                              recovery->retryAll();
                                  },
                                  requestQuit,
                                  settingsSlots});
    }
    [[maybe_unused]] const BoardNavigationActions navigation{[&settings] {
        if (settings) settings->open();
    }};
    QObject::connect(&application, &QGuiApplication::commitDataRequest,
                     [requestQuit](QSessionManager& manager) {
                         manager.release();
                         requestQuit();
                     });
    ApplicationActivationService activation(main, [delegate] {
        // None of this application's windows is shown yet, so a reopen has nothing visible to raise.
        delegate->shouldHandleReopen(false);
    });

    const int status = QApplication::exec();
    // Everything worth keeping was flushed by the runtime's stop before the reply; tearing down the
    // object graph while background threads and suspended tasks still refer to it gains nothing.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

}  // namespace quorvane
