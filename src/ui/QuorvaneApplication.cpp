#include "ui/QuorvaneApplication.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppPlatform.h"
#include "app/AppRuntimeController.h"
#include "app/BuildInfo.h"
#include "app/CommandLine.h"
#include "app/OnboardingController.h"
#include "app/TestHostDetection.h"
#include "app/WorkspaceTerminationDelegate.h"
#include "model/JsonCodingError.h"
#include "platform/LogCategories.h"
#include "platform/LogSinking.h"
#include "platform/UserDefaultsStoring.h"
#include "platform/linux/ApplicationInstance.h"
#include "platform/linux/JournaldLogSink.h"
#include "platform/linux/StandardDescriptors.h"
#include "platform/linux/SystemXdgPaths.h"
#include "platform/x11/SystemInstalledApplications.h"
#include "platform/x11/X11DisplayCheck.h"
#include "recovery/ApplicationRecoveryController.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "ui/AppearancePalette.h"
#include "ui/ApplicationIcon.h"
#include "ui/CurrentFeedbackAppDetails.h"
#include "ui/OnboardingScene.h"
#include "ui/OpenerFocusReturn.h"
#include "ui/PopupAccessibility.h"
#include "ui/PopupShortcutKeys.h"
#include "ui/QtApplication.h"
#include "ui/QtMainExecutor.h"
#include "ui/QuitApplication.h"
#include "ui/QuitSignalNotifier.h"
#include "ui/SystemAppPlatform.h"
#include "ui/SystemHttpsPosting.h"
#include "ui/SystemTrayHostWatch.h"
#include "ui/WindowFitting.h"
#include "ui/XConnectionLossExit.h"
#include "ui/board/BoardApplicationIcons.h"
#include "ui/board/BoardControlSections.h"
#include "ui/board/BoardTileMiniature.h"
#include "ui/board/BoardTileSections.h"
#include "ui/board/QtBoardShell.h"
#include "ui/board/QtBoardStatusItem.h"
#include "ui/inspector/WorkspaceInspectorPage.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/HTTPFeedbackClient.h"
#include "ui/models/SettingsRouter.h"
#include "ui/projects/ProjectSettingsPage.h"
#include "ui/settings/DisplayArrangementControlsView.h"
#include "ui/settings/FeedbackSettingsView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/SettingsWindowPresenter.h"
#include "ui/settings/SnapshotAnimationSettingsView.h"
#include "ui/settings/WorkspaceSettingsPage.h"
#include "windows/WindowFrameReading.h"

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

// Ends the process at once with `status`, destroying nothing.
[[noreturn]] void endProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

// An option's answer on standard output: 0 once it is written whole, else 1 with the reason on standard
// error (a full disk, a closed standard output).
int printAnswer(const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
    const int error = errno;
    std::fprintf(stderr, "quorvane: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return 1;
}

// "Rerun onboarding…": a rerun of setup from its first step; false when the store refused the write.
class RuntimeOnboardingRestart final : public OnboardingRestarting {
public:
    void attach(std::weak_ptr<AppRuntimeController> runtime) { runtime_ = std::move(runtime); }

    bool restart() override {
        const auto runtime = runtime_.lock();
        OnboardingController* onboarding = runtime ? runtime->onboarding() : nullptr;
        if (onboarding == nullptr) return false;
        try {
            onboarding->restart();
            return true;
        } catch (const JsonCodingError&) {
            return false;
        } catch (const UserDefaultsFileError&) {
            return false;
        }
    }

private:
    std::weak_ptr<AppRuntimeController> runtime_;
};

}  // namespace

int runQuorvaneApplication(int argc, char** argv) {
    // A write to a reader that has gone (a standard error whose reader ended, an X server gone before xcb
    // noticed) fails with EPIPE where it is made, and is handled there as what it is: the signal would end
    // the process unannounced. Launched applications get the default back (startDetachedProcess).
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGPIPE, &ignored, nullptr);
    // The options are answered before anything connects, locks or logs.
    const CommandLineChoice choice =
        chooseFromCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (choice.action) {
        case CommandLineChoice::Action::help:
            return printAnswer(commandLineUsage());
        case CommandLineChoice::Action::version:
            return printAnswer(commandLineVersion(currentBuildInfo()));
        case CommandLineChoice::Action::refuse:
            std::fputs((commandLineRefusal(choice.refusedArgument) + commandLineUsage()).c_str(), stderr);
            return 2;
        case CommandLineChoice::Action::run:
            break;
    }
    // Before anything opens a file or a connection, which would otherwise take a closed standard number.
    openClosedStandardDescriptors();
    const EnvironmentLookup environment = environmentValue;
    // The log keeps notices and above; QUORVANE_LOG_LEVEL=debug (or info, error, fault) sets another least
    // level, for a bug report that needs every step.
    const std::optional<std::string> askedLevel = environment("QUORVANE_LOG_LEVEL");
    const std::optional<LogLevel> logLevel = askedLevel ? logLevelNamed(*askedLevel) : std::nullopt;
    installLogSink(makeSystemLogSink(logLevel.value_or(defaultLogLevel)));
    if (askedLevel && !logLevel)
        logging::lifecycle().notice("QUORVANE_LOG_LEVEL names no log level; the log keeps notices and above");

    if (const auto problem = x11DisplayProblem())
        return fail("Quorvane needs an X11 desktop session: " + *problem);
    const auto paths = systemXdgPaths();
    if (!paths) return fail("Quorvane cannot find a home folder to keep its files in.");

    // One process writes the workspace file: the lock is on its folder, so a second launch finds it
    // whatever the runtime folder holds; it asks the first to reopen and ends.
    auto [outcome, lock] = SingleInstanceLock::acquire(paths->dataFolder);
    const std::string lockedFolder = homeAbbreviated(paths->dataFolder, systemHomeFolder());
    if (outcome == SingleInstanceLock::Outcome::heldElsewhere) {
        // A launch in the first seconds of another waits for that one to answer, within a limit.
        constexpr auto handOverLimit = std::chrono::seconds(20);
        HandOver handOver = handOverToRunningInstance(paths->dataFolder, handOverLimit);
        if (handOver.lock) {
            outcome = SingleInstanceLock::Outcome::acquired;
            lock = std::move(handOver.lock);
        } else {
            switch (handOver.outcome) {
                case ActivationOutcome::activated:
                    return 0;
                case ActivationOutcome::noBus:
                    // Nothing can reach the running one: the launch only says so.
                    std::puts("Quorvane is already running.");
                    std::printf("It cannot be asked to open: the session bus is not available (%s).\n",
                                handOver.detail.c_str());
                    return 0;
                case ActivationOutcome::notServed:
                    return fail(
                        "Quorvane is already running, but it did not answer on the session bus within " +
                        std::to_string(handOverLimit.count()) + " s; it was not asked to open.");
                case ActivationOutcome::noAnswer:
                    return fail(
                        "Quorvane is already running, but it did not answer the request to open on the "
                        "session bus.");
                case ActivationOutcome::busRefused:
                    return fail(
                        "Quorvane is already running, but the session bus would not say who answers "
                        "for it (" +
                        handOver.detail + "); it was not asked to open.");
                case ActivationOutcome::wrongOwner:
                    return fail(
                        "Quorvane is already running, but another program answers for it on the session "
                        "bus; it was not asked to open.");
            }
        }
    }
    if (outcome == SingleInstanceLock::Outcome::notOurs)
        return fail("Quorvane cannot lock " + lockedFolder + ": it is not a folder of yours.");
    if (outcome == SingleInstanceLock::Outcome::failed)
        return fail("Quorvane cannot lock " + lockedFolder + ".");

    qputenv("QT_QPA_PLATFORM", "xcb");
    // Before the toolkit connects: a server gone from here on ends the process in order, with status 1.
    XConnectionLossExit connectionLoss;
    // Before the toolkit's accessibility bridge first asks for the application's interface.
    exposeOpenPopupsToAccessibility();
    QtApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Quorvane");
    QApplication::setDesktopFileName("com.ulvek.quorvane");
    QApplication::setWindowIcon(applicationIcon());
    QtMainExecutor main(application);
    // Every window of ours opens inside the work area of its display.
    WindowFitting windowFitting;
    // Closed, a window of ours gives the focus back to the one it was opened from.
    OpenerFocusReturn openerFocusReturn;
    std::unique_ptr<SystemAppPlatform> system;
    connectionLoss.attach([&system] {
        if (system) system->stopThreadsAtOnce();
    });

    std::string failure;
    system = SystemAppPlatform::connect(main, *paths, environment, failure);
    if (!system) {
        // The start's own failure, said as what it is (a server slow to answer included). Nothing is torn
        // down: the toolkit's connection closing would look like a loss to the watch on it.
        fail("Quorvane needs an X11 desktop session: " + failure);
        endProcess(1);
    }
    const EventSubscription connectionLost = system->observeConnectionLoss(XConnectionLossExit::notice);
    // One appearance choice, followed by the palette, the board and the settings window; "system" follows
    // the desktop portal's colour scheme.
    SettingsRouter router;
    AppearancePreferenceSetting appearance(system->defaults());
    DesktopAppearanceReading& desktopAppearance = system->desktopAppearance();
    const auto followAppearance = [&] {
        applyAppearance(application, isDarkAppearance(appearance.get(),
                                                      desktopAppearance.desktopAppearance().prefersDark()));
    };
    followAppearance();
    const Connection appearanceFollowed =
        const_cast<Observable<AppearancePreference>&>(appearance.value())
            .subscribe([&](const AppearancePreference&) { followAppearance(); });
    const EventSubscription desktopFollowed =
        desktopAppearance.subscribeToAppearanceChanges(followAppearance);

    const auto delegate = std::make_shared<WorkspaceTerminationDelegate>(main, system->platform().timers);
    // Every quit asks the delegate; only its reply ends the loop.
    const auto requestQuit = [delegate] {
        if (delegate->shouldTerminate([] { QCoreApplication::exit(0); }) ==
            WorkspaceTerminationDelegate::TerminateReply::now)
            QCoreApplication::exit(0);
    };
    // Installed before the launch is announced: a quit signal from then on is always an orderly quit (it
    // is delivered once the event loop runs).
    QuitSignalNotifier quitSignals(requestQuit);
    setQuitApplicationRequest(requestQuit);
    // Each feedback sheet gets its own client over the process's one network access manager.
    SystemHttpsPosting https(sharedNetworkAccess());
    SystemInstalledApplications installedApplications(environment, systemHomeFolder());
    SettingsPageSlots pageSlots;
    pageSlots.windowAnimations = [defaults = &system->defaults(),
                                  screenCapture = &system->platform().screenCapture]() -> QWidget* {
        return new SnapshotAnimationSettingsView(*defaults, *screenCapture);
    };
    pageSlots.feedbackForm = [&https, &main, &system](FeedbackDraft& draft) -> QWidget* {
        auto client = std::make_shared<HTTPFeedbackClient>(
            HTTPFeedbackClient::serviceBaseURL(currentBuildInfo().feedbackServiceURL.value_or("")), https);
        return new FeedbackSettingsView(
            draft, std::move(client),
            FeedbackSettingsView::Environment{main, system->platform().uuids, currentFeedbackAppDetails,
                                              FeedbackSettingsView::putOnSystemClipboard});
    };
    std::shared_ptr<AppRuntimeController> runtime;
    std::unique_ptr<BoardApplicationIcons> applicationIcons;
    std::unique_ptr<QtBoardShell> board;
    RuntimeOnboardingRestart onboardingRestart;
    std::unique_ptr<SettingsWindowPresenter> settings;
    std::unique_ptr<OnboardingScene> onboarding;
    std::unique_ptr<SystemTrayHostWatch> trayHost;
    // What the setup window's pages read beyond the runtime.
    CurrentKeyboardLayout onboardingKeyboard(system->keyboardLayout());
    const auto onboardingEnvironment = [&] {
        return OnboardingScene::Environment{
            &onboardingKeyboard, &installedApplications, &desktopAppearance,
            [&settings, &router, &onboarding](SettingsTab tab) {
                router.select(tab);
                if (settings) settings->open(onboarding ? &onboarding->window() : nullptr);
            },
            static_cast<std::int32_t>(QCoreApplication::applicationPid())};
    };
    if (!isRunningTests(environment)) {
        runtime = AppRuntimeController::live(system->platform());
        onboardingRestart.attach(runtime);
        const std::weak_ptr<AppRuntimeController> weak = runtime;
        delegate->flushBeforeTermination = [runtime]() -> Task<void> { co_await runtime->stop(); };
        QObject::connect(&application, &QGuiApplication::applicationStateChanged,
                         [weak](Qt::ApplicationState state) {
                             if (const auto strong = weak.lock(); strong && state == Qt::ApplicationActive)
                                 strong->applicationBecameActive();
                         });
        applicationIcons = std::make_unique<BoardApplicationIcons>(system->applicationIcons());
        BoardApplicationIcons::setCurrent(applicationIcons.get());
        BoardSectionWidgets sections;
        addBoardControlSections(sections, {appearance,
                                           {[&board] {
                                                // Closes the board the way its lost grab does.
                                                BoardInputEvent closing;
                                                closing.kind = BoardInputEvent::Kind::grabLost;
                                                if (board) board->presenter().handleInput(closing);
                                            },
                                            {},
                                            {}},
                                           [] { quitApplication(); }});
        addTileSections(sections, makeBoardTileMiniature, boardWindowActionsContent());
        board = std::make_unique<QtBoardShell>(
            QtBoardShell::Collaborators{*runtime, router, appearance, desktopAppearance, system->screens(),
                                        system->pointer(), system->platform().timers, main},
            std::move(sections));
        // The pages other parts of the application provide.
        pageSlots.projects = [&runtime, &main, &system](SettingsPageReporting& reports) {
            return makeProjectSettingsPage(*runtime, main, system->keyboardLayout(), system->platform().uuids,
                                           reports);
        };
        const auto rulesAndLayouts = [&runtime,
                                      &installedApplications](WorkspaceSettingsModel::SectionKind section) {
            return [&runtime, &installedApplications, section](SettingsPageReporting& reports) -> QWidget* {
                const auto& c = runtime->collaborators();
                return makeWorkspaceSettingsPage({*runtime, c.main, c.timers, c.uuids, installedApplications},
                                                 section, reports);
            };
        };
        pageSlots.rules = rulesAndLayouts(WorkspaceSettingsModel::SectionKind::rules);
        pageSlots.layouts = rulesAndLayouts(WorkspaceSettingsModel::SectionKind::layouts);
        pageSlots.displayArrangement = [&runtime](SettingsPageReporting& reports) -> QWidget* {
            return new DisplayArrangementControlsView(*runtime, &reports);
        };
        pageSlots.inspector = [&runtime, &system]() -> QWidget* {
            return new WorkspaceInspectorPage(*runtime, system->platform(), workspaceInspectorSlots());
        };
        // The board's settings button and Ctrl+, select the page on the router and open the settings window.
        settings = std::make_unique<SettingsWindowPresenter>(SettingsWindowContext{
            *runtime, router, appearance, &desktopAppearance, onboardingRestart,
            [&onboarding, &settings, &runtime, &main, &onboardingEnvironment](std::string_view identifier) {
                if (identifier != "onboarding") return;
                if (onboarding) {
                    onboarding->present();
                } else {
                    onboarding = OnboardingScene::presentIfNeeded(*runtime, main, onboardingEnvironment());
                }
                // Closed, the setup gives the focus back to the settings.
                if (onboarding) OpenerFocusReturn::setOpener(onboarding->window(), settings->window());
            },
            [weak] {
                if (const auto strong = weak.lock())
                    if (auto* recovery = strong->applicationRecoveryController()) recovery->retryAll();
            },
            requestQuit, std::move(pageSlots)});
        board->presenter().setNavigation({[presenter = settings.get()] { presenter->open(); }});
        // Windows dragged in other applications to the top centre of a display open a placement-only board.
        AppPlatform& platform = system->platform();
        board->presenter().setExternalDragSources(
            {platform.input, platform.desktopSwitches, &platform.sleep, platform.windowList,
             [&platform](std::vector<WindowDescriptor> windows) {
                 return readWindowFrames(platform.pool, platform.accessibility, std::move(windows));
             }});
        // The board's keyboard grab keeps the project hot keys from firing while it is open.
        application.installEventFilter(
            new PopupShortcutKeys(runtime->shortcuts(), system->keyboardLayout(), main, &application));
        // A second launch opens the board at the pointer, with or without a tray.
        delegate->reopen = [shell = board.get()] { shell->presenter().openBoard(); };
        // Without a tray the windows stay in the taskbar; the toolkit's icon docks by itself into a tray that
        // comes later.
        trayHost = std::make_unique<SystemTrayHostWatch>(
            main, [shell = board.get()](TrayIconKind) { shell->statusItem().makeIcon(); },
            [runtime = runtime.get()](bool present) { runtime->setTrayHostPresent(present); });
        runtime->start();
        onboarding = OnboardingScene::presentIfNeeded(*runtime, main, onboardingEnvironment());
        logging::lifecycle().notice("Quorvane launched");
        main.post([weak] {
            if (const auto strong = weak.lock()) strong->applicationDidFinishLaunching();
        });
    }

    QObject::connect(&application, &QGuiApplication::commitDataRequest,
                     [requestQuit](QSessionManager& manager) {
                         manager.release();
                         requestQuit();
                     });
    ApplicationActivationService activation(main, [delegate] {
        // The board is a popup, never a window to raise: a reopen always runs the delegate's reopen.
        delegate->shouldHandleReopen(false);
    });

    const int status = QApplication::exec();
    // Everything worth keeping was flushed by the runtime's stop before the reply; tearing down the
    // object graph while background threads and suspended tasks still refer to it gains nothing.
    endProcess(status);
}

}  // namespace quorvane
