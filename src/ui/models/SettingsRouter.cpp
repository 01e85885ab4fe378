/*
 * Carries a page request through the pending-operation check and then the unapplied-draft check;
 * only a request that passes both clears the message and replaces the tab, so a refusal leaves the
 * page alone.
 */
#include "ui/models/SettingsRouter.h"

namespace quorvane {

void SettingsRouter::select(SettingsTab tab) {
    if (tab == tab_.get()) return;
    if (hasPendingOperation_.get()) {
        navigationMessage_.set(std::string(pendingOperationMessage));
        return;
    }
    if (hasUnappliedDraft_.get()) {
        navigationMessage_.set(std::string(unappliedDraftMessage));
        return;
    }
    navigationMessage_.set(std::nullopt);
    tab_.set(tab);
}

void SettingsRouter::setHasPendingOperation(bool value) {
    hasPendingOperation_.set(value);
    if (!value) navigationMessage_.set(std::nullopt);
}

}  // namespace quorvane
