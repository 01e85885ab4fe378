#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "async/Signal.h"
#include "ui/models/OnboardingActions.h"
#include "ui/models/OnboardingAdoption.h"
#include "ui/onboarding/OnboardingPageSources.h"

class QCloseEvent;
class QKeyEvent;
class QResizeEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quorvane {

class OnboardingController;
class OnboardingWorkspacePreview;

// The first-run setup window: a sidebar with the preview and the phases and a column with the header, the
// page of the step (its heading and body), the error line and the action bar. It follows the controller's
// progress; the window keeps no step of its own. Closing it hides it, and puts off a rerun: the setup
// stored before the rerun is what stands.
class OnboardingWindow final : public QWidget {
public:
    struct Hooks {
        // The runtime's state the primary button depends on (the step comes from the controller).
        std::function<onboarding::PrimaryButtonInputs()> buttonInputs;
        // The actions that need more than the controller: the first switch and finishing.
        std::function<std::optional<std::string>(onboarding::PrimaryAction)> perform;
        OnboardingPageSources pages;
    };

    OnboardingWindow(OnboardingController& onboarding, Hooks hooks, QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    // Rebuilds every text and state from the controller and the sources.
    void refresh();
    // The answer of an action that ended later (the first switch, its undo).
    void setLocalError(std::optional<std::string> error) {
        localError_ = std::move(error);
        refresh();
    }
    // An action runs: the whole window is disabled and the action bar shows its progress indicator.
    void setWorking(bool working);
    bool isWorking() const { return working_; }

    // ---- View state the pages share ----
    OnboardingController& onboarding() const { return onboarding_; }
    const OnboardingPageSources& sources() const { return hooks_.pages; }
    // The name the found window manager publishes, if any.
    std::optional<std::string> windowManagerName() const;
    WindowManagerAbilities windowManagerAbilities() const;
    bool trayHostPresent() const;
    bool permissionTrusted() const;
    bool admitsExplicitCommands() const;
    bool demoMoved() const { return demoMoved_; }
    void setDemoMoved(bool moved);
    OnboardingAdoption& adoption() { return adoption_; }
    // The applications step's candidates again; every application back at "Leave unassigned".
    void refreshAdoptionWindows();
    // The settings window on `tab`.
    void openSettingsTab(SettingsTab tab);
    // The first-switch and finish pages' undo button.
    void returnToPreviousProject();
    void checkAccessibilityAgain();

    QPushButton& primaryButton() const { return *primary_; }
    QPushButton& setUpLaterButton() const { return *setUpLater_; }
    const OnboardingWorkspacePreview& preview() const { return *preview_; }
    QWidget& stepPage() const { return *page_; }
    QString headerText() const;
    QString titleText() const;
    QString errorText() const;
    QString phaseText(int index) const;
    QString hintText() const;
    bool showsProgress() const;

protected:
    // Return and Enter press the primary button, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Page;

    QWidget* buildSidebar();
    QWidget* buildMainColumn();
    void stepChanged(std::optional<OnboardingStep> next);
    void rebuildPage();
    void pressPrimary();
    onboarding::PrimaryButton currentButton() const;

    OnboardingController& onboarding_;
    Hooks hooks_;
    std::optional<std::string> localError_;
    bool demoMoved_ = false;
    bool working_ = false;
    OnboardingAdoption adoption_;
    Connection connection_;
    QLabel* phaseSymbols_[5] = {};
    QLabel* phases_[5] = {};
    QWidget* sidebar_ = nullptr;
    OnboardingWorkspacePreview* preview_ = nullptr;
    QLabel* header_ = nullptr;
    QPushButton* setUpLater_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    std::unique_ptr<Page> pageState_;
    QLabel* error_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* primary_ = nullptr;
};

}  // namespace quorvane
