#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/FeedbackDraft.h"
#include "async/Observable.h"
#include "ui/models/GeneralSettingsContent.h"
#include "ui/models/SettingsRouter.h"
#include "ui/models/SettingsSidebarContent.h"

namespace quorvane {

// How a settings page tells the window that it holds unsaved edits, runs an operation that must finish
// first, or saves layout changes live. The page sets them; the window's root follows them.
struct SettingsPageReporting {
    Observable<bool> hasDraft{false};
    Observable<bool> hasOperation{false};
    Observable<bool> isLiveLayoutUpdating{false};
    // Raised each time the window shows a page afresh or closes.
    int shownPage = 0;

    // What a page or section that goes away calls with the `shownPage` it was built under: while that
    // page is still the one shown, what it reported is withdrawn, as if it had reported nothing. A page
    // that the window replaced already starts its successor from nothing.
    void withdraw(int page) {
        if (page != shownPage) return;
        isLiveLayoutUpdating.set(false);
        hasOperation.set(false);
        hasDraft.set(false);
    }
};

// Restarting the first-run setup: resets its progress and saves it; false when the save failed.
class OnboardingRestarting {
public:
    virtual ~OnboardingRestarting() = default;
    virtual bool restart() = 0;
};

// The settings window's root: the guard banner, discarding a draft, the feedback sheet, the onboarding
// restart and its alert, and the sidebar's search. Works on the shared router; main thread.
class SettingsRootModel {
public:
    struct Collaborators {
        SettingsRouter& router;
        const Observable<bool>& isSwitching;
        const Observable<bool>& isUpdatingAssignment;
        OnboardingRestarting& onboarding;
        // Brings the application to the front, then opens the window with this identifier.
        std::function<void()> activateApplication;
        std::function<void(std::string_view windowIdentifier)> openWindow;
    };

    static constexpr std::string_view onboardingWindowIdentifier = "onboarding";
    static constexpr const char* unsavedChangesText = "You have unsaved changes.";

    explicit SettingsRootModel(Collaborators collaborators, std::optional<FeedbackDraft> feedbackDraft = {});
    SettingsRootModel(const SettingsRootModel&) = delete;
    SettingsRootModel& operator=(const SettingsRootModel&) = delete;

    SettingsRouter& router() const { return c_.router; }
    // What the current page reports. A new page starts from nothing reported.
    SettingsPageReporting& reports() { return reports_; }
    // The window shows another page or closes: what the page reported is withdrawn.
    void pageWillChange();

    // ---- Guard banner and discard ----
    enum class BannerKind { none, operation, unsavedChanges };
    struct Banner {
        BannerKind kind = BannerKind::none;
        std::string text;
        friend bool operator==(const Banner&, const Banner&) = default;
    };
    Banner banner() const;
    bool discardEnabled() const;
    // Raises the page generation (the page is rebuilt from the saved settings) and clears the guard.
    void discardChanges();
    const Observable<int>& draftGeneration() const { return draftGeneration_; }

    // ---- Feedback ----
    const Observable<bool>& showsFeedback() const { return showsFeedback_; }
    void setShowsFeedback(bool shows) { showsFeedback_.set(shows); }
    const Observable<FeedbackDraft>& feedbackDraft() const { return feedbackDraft_; }
    void setFeedbackDraft(FeedbackDraft draft) { feedbackDraft_.set(std::move(draft)); }
    // Takes the router's pending draft into the sheet and shows it; nothing without one.
    void openPendingFeedback();

    // ---- Onboarding ----
    SettingsWorkState workState() const;
    std::optional<std::string> onboardingRestartBlocker() const;
    void restartOnboarding();
    const Observable<std::optional<std::string>>& onboardingRestartError() const {
        return onboardingRestartError_;
    }
    void dismissOnboardingRestartAlert() { onboardingRestartError_.set(std::nullopt); }

    // ---- Sidebar search ----
    const Observable<std::string>& settingsSearch() const { return settingsSearch_; }
    void setSettingsSearch(std::string query) { settingsSearch_.set(std::move(query)); }
    SettingsSidebarContent sidebar() const;

    // Called after anything that changes the banner, the discard button, the blocker or the sidebar.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    Collaborators c_;
    SettingsPageReporting reports_;
    Observable<int> draftGeneration_{0};
    Observable<bool> showsFeedback_{false};
    Observable<FeedbackDraft> feedbackDraft_;
    Observable<std::optional<std::string>> onboardingRestartError_;
    Observable<std::string> settingsSearch_;
    Signal<> changed_;
    std::vector<Connection> connections_;

    template <class T>
    void forward(const Observable<T>& value) {
        connections_.push_back(
            const_cast<Observable<T>&>(value).subscribe([this](const T&) { changed_.emit(); }));
    }
};

}  // namespace quorvane
