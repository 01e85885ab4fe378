#pragma once

#include <QWidget>
#include <memory>

#include "app/FeedbackDraft.h"
#include "platform/EventSubscription.h"
#include "ui/settings/SettingsObservation.h"
#include "ui/settings/SettingsWindowContext.h"

class QDialog;
class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace quorvane {

class GeneralSettingsPage;
class SettingsButton;
class SettingsRootModel;
class SettingsSidebar;

// The settings window: the sidebar beside the detail column (update banner, guard banner, the current
// page). The page is rebuilt when the router's page or the draft generation changes. The feedback form
// opens in a window-modal sheet; a failed onboarding restart shows an alert.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(SettingsWindowContext context, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    SettingsRootModel& root() const { return *root_; }
    SettingsSidebar* sidebar() const { return sidebar_; }
    // The page shown now (inside its scroll view, when it has one).
    QWidget* page() const { return page_; }
    // The general page while it is shown.
    GeneralSettingsPage* generalPage() const { return generalPage_; }
    QWidget* guardBanner() const { return guardBanner_; }
    QLabel* guardBannerText() const { return guardText_; }
    SettingsButton* discardButton() const { return discard_; }
    QWidget* updateBanner() const { return updateBanner_; }
    QDialog* feedbackSheet() const { return feedbackSheet_; }
    QMessageBox* onboardingAlert() const { return onboardingAlert_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildPage();
    void refreshBanners();
    void refreshFeedbackSheet();
    void refreshOnboardingAlert();
    void applyAppearance();
    QWidget* makePage();

    SettingsWindowContext context_;
    std::unique_ptr<SettingsRootModel> root_;
    SettingsSidebar* sidebar_ = nullptr;
    QVBoxLayout* detail_ = nullptr;
    QWidget* updateBanner_ = nullptr;
    QWidget* guardBanner_ = nullptr;
    QWidget* guardProgress_ = nullptr;
    QLabel* guardSymbol_ = nullptr;
    QLabel* guardText_ = nullptr;
    SettingsButton* discard_ = nullptr;
    QWidget* page_ = nullptr;
    GeneralSettingsPage* generalPage_ = nullptr;
    QDialog* feedbackSheet_ = nullptr;
    QMessageBox* onboardingAlert_ = nullptr;
    FeedbackDraft sheetDraft_;
    EventSubscription appearanceSubscription_;
    SettingsObservation observation_;
};

}  // namespace quorvane
