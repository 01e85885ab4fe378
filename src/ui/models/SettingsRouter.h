#pragma once

#include <optional>
#include <string>

#include "app/FeedbackDraft.h"
#include "async/Observable.h"
#include "ui/models/SettingsTab.h"

namespace quorvane {

// The settings window's page, the guards that keep the current page from being left, why a change of
// page was refused, and a feedback message waiting for the feedback sheet. One per application, shared by
// the board, the onboarding window and the settings window. Main thread.
class SettingsRouter {
public:
    static constexpr const char* pendingOperationMessage =
        "Wait for the current operation to finish before leaving this page.";
    static constexpr const char* unappliedDraftMessage =
        "Save or discard your changes before leaving this page.";

    SettingsRouter() = default;
    SettingsRouter(const SettingsRouter&) = delete;
    SettingsRouter& operator=(const SettingsRouter&) = delete;

    const Observable<SettingsTab>& tab() const { return tab_; }
    const Observable<bool>& hasUnappliedDraft() const { return hasUnappliedDraft_; }
    const Observable<bool>& hasPendingOperation() const { return hasPendingOperation_; }
    const Observable<std::optional<std::string>>& navigationMessage() const { return navigationMessage_; }
    const Observable<std::optional<FeedbackDraft>>& pendingFeedbackDraft() const {
        return pendingFeedbackDraft_;
    }

    // Shows `tab` unless the current page holds a running operation or unsaved edits (the operation
    // wins); a refusal is told only through `navigationMessage`. The current tab changes nothing.
    void select(SettingsTab tab);

    void setTab(SettingsTab tab) { tab_.set(tab); }
    void setHasUnappliedDraft(bool value) { hasUnappliedDraft_.set(value); }
    // Every assignment of false, changed or not, also clears the navigation message.
    void setHasPendingOperation(bool value);
    void setNavigationMessage(std::optional<std::string> message) {
        navigationMessage_.set(std::move(message));
    }
    void setPendingFeedbackDraft(std::optional<FeedbackDraft> draft) {
        pendingFeedbackDraft_.set(std::move(draft));
    }

private:
    Observable<SettingsTab> tab_{SettingsTab::general};
    Observable<bool> hasUnappliedDraft_{false};
    Observable<bool> hasPendingOperation_{false};
    Observable<std::optional<std::string>> navigationMessage_;
    Observable<std::optional<FeedbackDraft>> pendingFeedbackDraft_;
};

}  // namespace quorvane
