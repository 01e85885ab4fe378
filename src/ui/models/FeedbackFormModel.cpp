/*
 * Drives the feedback form: it works on a draft owned elsewhere, turns edits, copying and sending
 * into draft changes and calls to the submission controller, and derives the titles, hints and
 * status from both. New draft content goes through applyDraftChange, which drops the copy status
 * and any request identifier the content no longer fits. Controller state comes back through a
 * subscription that emits `changed`, the cue to read the getters again. The draft must outlive the
 * model.
 */
#include "ui/models/FeedbackFormModel.h"

#include "ui/models/FeedbackDraftChecks.h"

namespace quorvane {
namespace {

using SubmissionKind = FeedbackSubmissionController::State::Kind;

}  // namespace

FeedbackFormModel::FeedbackFormModel(FeedbackDraft& draft,
                                     std::unique_ptr<FeedbackSubmissionController> submission,
                                     std::function<FeedbackAppDetails()> currentDetails)
    : draft_(draft), submission_(std::move(submission)), currentDetails_(std::move(currentDetails)) {
    // state() hands out a const reference, so the cast is what allows subscribing. The callback
    // captures this, so the connection must not outlive the model.
    stateConnection_ = const_cast<Observable<FeedbackSubmissionController::State>&>(submission_->state())
                           .subscribe([this](const FeedbackSubmissionController::State& state) {
                               // After a success the draft starts over; the form keeps its sent look.
                               if (state.kind == SubmissionKind::sent) applyDraftChange(FeedbackDraft{});
                               changed.emit();
                           });
}

FeedbackFormModel::~FeedbackFormModel() {
    stateConnection_ = {};
}

void FeedbackFormModel::edit(FeedbackDraft draft) {
    if (draft == draft_) return;
    applyDraftChange(std::move(draft));
    changed.emit();
}

void FeedbackFormModel::applyDraftChange(FeedbackDraft draft) {
    if (draft == draft_) return;
    // The draft is replaced before the controller is asked, because the comparison below runs
    // against the new content.
    draft_ = std::move(draft);
    copyStatus_.reset();
    // Content that no longer matches the pending request makes the controller forget it, and the
    // draft's copy of the identifier goes too. A change that still matches, such as storing the
    // identifier itself, keeps both while a send runs or after it failed.
    if (submission_->discardPendingRequestIfChanged(draft_, currentDetails_())) {
        draft_.pendingRequestID.reset();
    } else if (submission_->state().get().kind == SubmissionKind::idle && draft_.pendingRequestID) {
        // A stored identifier lasts only until the draft is edited.
        draft_.pendingRequestID.reset();
    }
}

void FeedbackFormModel::copy(const std::function<bool(const std::string&)>& putText) {
    const bool took = putText(feedbackCopyText(draft_, currentDetails_()));
    // This line stands until the next draft change, which clears it because the copied text is
    // then out of date.
    copyStatus_ = took ? "Copied. Ready to share." : "Couldn\u2019t copy. Please try again.";
    changed.emit();
}

void FeedbackFormModel::send() {
    if (!sendEnabled()) return;
    const auto id = submission_->submit(draft_, currentDetails_());
    if (id && id != draft_.pendingRequestID) {
        // Storing the identifier is a change of the draft like any other.
        FeedbackDraft sent = draft_;
        // submit has already recorded a matching request and left the idle state, so
        // applyDraftChange keeps this identifier; when idle it would clear it at once.
        sent.pendingRequestID = id;
        applyDraftChange(std::move(sent));
    }
    changed.emit();
}

void FeedbackFormModel::disappear() {
    submission_->cancel();
}

bool FeedbackFormModel::editingEnabled() const {
    const auto kind = submission_->state().get().kind;
    // A failed send leaves the form editable, so the user can correct the text or simply send
    // again.
    return kind != SubmissionKind::sending && kind != SubmissionKind::sent;
}

std::string FeedbackFormModel::note() const {
    return submission_->senderIsSetUp() ? reviewNote : notSetUpNote;
}

bool FeedbackFormModel::copyEnabled() const {
    // Copying needs only a message that is not empty after trimming; it works even when no sender
    // is set up.
    return !trimmedFeedbackMessage(draft_).empty();
}

bool FeedbackFormModel::sendEnabled() const {
    return submission_->senderIsSetUp() && canSendFeedback(draft_) && editingEnabled();
}

std::string FeedbackFormModel::sendTitle() const {
    switch (submission_->state().get().kind) {
        case SubmissionKind::sent:
            return "Sent";
        case SubmissionKind::sending:
            return "Sending\u2026";
        default:
            return "Send feedback";
    }
}

std::string FeedbackFormModel::hint() const {
    if (draft_.category == FeedbackDraft::Category::issue)
        return "What happened, and what did you expect? Steps to reproduce help.";
    return "What would make Quorvane better for you?";
}

std::optional<std::string> FeedbackFormModel::validationMessage() const {
    return feedbackValidationMessage(draft_);
}

std::optional<std::string> FeedbackFormModel::detailsSummary() const {
    if (!draft_.includesAppDetails) return std::nullopt;
    return currentDetails_().summary();
}

std::optional<FeedbackFormModel::StatusLine> FeedbackFormModel::statusLine() const {
    const auto& state = submission_->state().get();
    switch (state.kind) {
        case SubmissionKind::idle:
            return std::nullopt;
        case SubmissionKind::sending:
            return StatusLine{"Sending feedback\u2026", "arrow.up.circle", StatusStyle::secondary};
        case SubmissionKind::sent:
            return StatusLine{"Sent. Thanks for helping shape Quorvane!", "checkmark.circle.fill",
                              StatusStyle::green};
        case SubmissionKind::failed:
            return StatusLine{std::string(feedbackErrorMessage(state.error)), "exclamationmark.triangle",
                              StatusStyle::red};
    }
    return std::nullopt;
}

}  // namespace quorvane
