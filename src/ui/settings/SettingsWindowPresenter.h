#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/models/SettingsRootModel.h"
#include "ui/settings/SettingsWindowContext.h"

namespace quorvane {

class SettingsWindow;

// Onboarding restarts until the first-run setup exists: there is no progress to reset, so it succeeds.
class AbsentOnboardingRestart final : public OnboardingRestarting {
public:
    bool restart() override { return true; }
};

// Opens the one settings window on the router's page, building it on first use and bringing it to the
// front afterwards; a closed window is built afresh next time (the router keeps the page).
class SettingsWindowPresenter {
public:
    explicit SettingsWindowPresenter(SettingsWindowContext context) : context_(std::move(context)) {}
    ~SettingsWindowPresenter();

    // `opener`: the window of ours the user opened it from, which takes the focus back when it closes;
    // none from the board or the tray.
    void open(QWidget* opener = nullptr);
    SettingsWindow* window() const;

private:
    SettingsWindowContext context_;
    QPointer<QWidget> window_;
};

}  // namespace quorvane
