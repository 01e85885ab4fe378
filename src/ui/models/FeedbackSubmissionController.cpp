/*
 * Carries one feedback submission from a draft to an outcome. submit chooses an identifier,
 * records the request, moves the state to sending and spawns run, which awaits the sender and
 * writes the result back into the state. Cancelling or discarding stops the task first and then
 * sets the state itself, so a cancelled run must leave the state alone. The task holds the sender
 * strongly but the controller only weakly.
 */
#include "ui/models/FeedbackSubmissionController.h"

#include <exception>

#include "platform/UuidGenerating.h"
#include "ui/models/FeedbackDraftChecks.h"

namespace quorvane {

FeedbackSubmissionController::FeedbackSubmissionController(Executor& mainExecutor,
                                                           std::shared_ptr<FeedbackSending> sender,
                                                           UuidGenerating& uuids)
    : executor_(mainExecutor),
      sender_(std::move(sender)),
      uuids_(uuids),
      self_(std::make_shared<FeedbackSubmissionController*>(this)) {}

FeedbackSubmissionController::~FeedbackSubmissionController() {
    // The weak link expires before the task is cancelled, so a run that resumes later finds no
    // controller to write to.
    self_.reset();
    stopTask();
}

std::optional<Uuid> FeedbackSubmissionController::submit(const FeedbackDraft& draft,
                                                         const std::optional<FeedbackAppDetails>& details) {
    if (!canSendFeedback(draft)) return std::nullopt;
    const auto kind = state_.get().kind;
    if (kind == State::Kind::sending || kind == State::Kind::sent) return std::nullopt;

    Uuid id;
    // The draft's own identifier wins without a content comparison, so callers must clear it when
    // the content changes, as FeedbackFormModel does. Next comes the identifier of a matching
    // pending request, for instance after a cancel; otherwise a new one is made.
    if (draft.pendingRequestID) {
        id = *draft.pendingRequestID;
    } else if (pendingRequest_ && pendingRequest_->matches(draft, details)) {
        id = pendingRequest_->requestID;
    } else {
        id = uuids_.makeRandom();
    }
    pendingRequest_ = FeedbackRequest::make(id, draft, details);
    // The state becomes sending before the task is spawned, so it cannot overwrite an outcome the
    // task reports.
    state_.set(State{.kind = State::Kind::sending, .error = FeedbackError::unavailable});
    stopTask();
    task_ = spawn(executor_, run(self_, sender_, *pendingRequest_));
    return id;
}

bool FeedbackSubmissionController::discardPendingRequestIfChanged(
    const FeedbackDraft& draft, const std::optional<FeedbackAppDetails>& details) {
    // After a success the form resets its draft, which no longer matches the request. Without this
    // exit that reset would turn `sent` back into idle.
    if (state_.get().kind == State::Kind::sent) return false;
    if (!pendingRequest_ || pendingRequest_->matches(draft, details)) return false;
    stopTask();
    pendingRequest_.reset();
    state_.set(State{});
    return true;
}

void FeedbackSubmissionController::cancel() {
    stopTask();
    // The pending request is kept, so sending the same content again reuses its identifier.
    if (state_.get().kind == State::Kind::sending) state_.set(State{});
}

void FeedbackSubmissionController::stopTask() {
    if (task_) task_->cancel();
    task_.reset();
}

Task<void> FeedbackSubmissionController::run(std::weak_ptr<FeedbackSubmissionController*> owner,
                                             std::shared_ptr<FeedbackSending> sender,
                                             FeedbackRequest request) {
    FeedbackSendResult result = FeedbackSendResult::failed(FeedbackError::unavailable);
    try {
        result = co_await sender->send(std::move(request));
    } catch (const std::exception&) {
        // Any other failure shows as the connection message.
    }
    // Whoever cancelled this task has already set the state it wants.
    if (co_await isTaskCancelled()) co_return;
    // The lock keeps only the shared pointer cell alive, not the controller, so no suspension may
    // come between here and the last use of `controller`.
    const auto self = owner.lock();
    if (!self) co_return;
    auto& controller = **self;
    switch (result.kind) {
        case FeedbackSendResult::Kind::accepted:
            controller.state_.set(State{.kind = State::Kind::sent, .error = {}});
            break;
        case FeedbackSendResult::Kind::cancelled:
            // Reached when the sender reports a cancellation that did not come from this task; the
            // form then returns to idle.
            if (controller.state_.get().kind != State::Kind::idle) controller.state_.set(State{});
            break;
        case FeedbackSendResult::Kind::failed:
            controller.state_.set(State::failed(result.error));
            break;
    }
}

}  // namespace quorvane
