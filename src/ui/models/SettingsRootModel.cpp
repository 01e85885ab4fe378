/*
 * Joins the reports of the current settings page with the shared router, which holds the guard
 * flags and the banner's message. Page reports flow into the router through subscriptions, and
 * banner(), discardEnabled() and workState() read the result back on demand. One change signal
 * tells the window when to ask again.
 */
#include "ui/models/SettingsRootModel.h"

namespace quorvane {

// The subscriptions capture this, which is why the model cannot be copied. connections_ is
// declared last and so is destroyed before the model's own observables and signal.
SettingsRootModel::SettingsRootModel(Collaborators collaborators, std::optional<FeedbackDraft> feedbackDraft)
    : c_(std::move(collaborators)), feedbackDraft_(feedbackDraft.value_or(FeedbackDraft{})) {
    // The page's reports feed the router's guards.
    connections_.push_back(reports_.hasDraft.subscribe([this](const bool& hasDraft) {
        c_.router.setHasUnappliedDraft(hasDraft);
        // While an operation is pending the message stays, because the operation banner needs it.
        if (!hasDraft && !c_.router.hasPendingOperation().get()) c_.router.setNavigationMessage(std::nullopt);
    }));
    connections_.push_back(reports_.hasOperation.subscribe(
        [this](const bool& hasOperation) { c_.router.setHasPendingOperation(hasOperation); }));
    // A draft handed over while the window is open replaces the one in the form.
    connections_.push_back(
        const_cast<Observable<std::optional<FeedbackDraft>>&>(c_.router.pendingFeedbackDraft())
            .subscribe([this](const std::optional<FeedbackDraft>&) { openPendingFeedback(); }));
    // These cover each value that banner(), discardEnabled(), workState() and sidebar() read; a
    // new input to them must be forwarded too.
    forward(c_.router.tab());
    forward(c_.router.hasUnappliedDraft());
    forward(c_.router.hasPendingOperation());
    forward(c_.router.navigationMessage());
    forward(c_.isSwitching);
    forward(c_.isUpdatingAssignment);
    forward<bool>(reports_.isLiveLayoutUpdating);
    forward(settingsSearch_);
}

void SettingsRootModel::pageWillChange() {
    // Raised first, so a late withdraw() from the replaced page no longer matches and cannot clear
    // its successor's reports.
    ++reports_.shownPage;
    reports_.isLiveLayoutUpdating.set(false);
    // Falls before hasDraft, whose subscriber drops the message only when no operation is pending.
    reports_.hasOperation.set(false);
    reports_.hasDraft.set(false);
}

SettingsRootModel::Banner SettingsRootModel::banner() const {
    const SettingsRouter& router = c_.router;
    // An operation without a message shows no banner of its own; a draft may still show one.
    if (router.hasPendingOperation().get() && router.navigationMessage().get())
        return {BannerKind::operation, *router.navigationMessage().get()};
    if (router.hasUnappliedDraft().get())
        return {BannerKind::unsavedChanges, router.navigationMessage().get().value_or(unsavedChangesText)};
    return {};
}

bool SettingsRootModel::discardEnabled() const {
    return !c_.router.hasPendingOperation().get() && !reports_.isLiveLayoutUpdating.get() &&
           !c_.isSwitching.get() && !c_.isUpdatingAssignment.get();
}

void SettingsRootModel::discardChanges() {
    draftGeneration_.set(draftGeneration_.get() + 1);
    // The rebuilt page reports afresh; it starts from no draft.
    reports_.hasDraft.set(false);
    c_.router.setHasUnappliedDraft(false);
    c_.router.setNavigationMessage(std::nullopt);
}

void SettingsRootModel::openPendingFeedback() {
    // Taken by value, since the router's draft is cleared next. That clearing notifies the
    // constructor's subscription, and the nested call returns at the empty check.
    const auto pending = c_.router.pendingFeedbackDraft().get();
    if (!pending) return;
    c_.router.setPendingFeedbackDraft(std::nullopt);
    feedbackDraft_.set(*pending);
    showsFeedback_.set(true);
}

SettingsWorkState SettingsRootModel::workState() const {
    return {c_.router.hasUnappliedDraft().get(), c_.router.hasPendingOperation().get(),
            reports_.isLiveLayoutUpdating.get(), c_.isSwitching.get(), c_.isUpdatingAssignment.get()};
}

std::optional<std::string> SettingsRootModel::onboardingRestartBlocker() const {
    // The qualifier is needed: the member of the same name hides the free function.
    return quorvane::onboardingRestartBlocker(workState());
}

void SettingsRootModel::restartOnboarding() {
    // A blocked restart returns before touching the progress or the last error.
    if (onboardingRestartBlocker()) return;
    if (!c_.onboarding.restart()) {
        onboardingRestartError_.set(std::string(onboardingRestartFailureText));
        return;
    }
    onboardingRestartError_.set(std::nullopt);
    if (c_.activateApplication) c_.activateApplication();
    if (c_.openWindow) c_.openWindow(onboardingWindowIdentifier);
}

SettingsSidebarContent SettingsRootModel::sidebar() const {
    return settingsSidebarContent(settingsSearch_.get(), c_.router.tab().get());
}

}  // namespace quorvane
