#pragma once

#include <memory>
#include <optional>

#include "async/Observable.h"
#include "async/TaskHandle.h"
#include "ui/models/FeedbackSending.h"

namespace quorvane {

class Executor;
class UuidGenerating;

// One feedback form's submission: the request identifier that makes an unchanged resend idempotent, one
// send at a time on the main executor, and the outcome as `state`. Main thread only.
class FeedbackSubmissionController {
public:
    struct State {
        enum class Kind { idle, sending, sent, failed };
        Kind kind = Kind::idle;
        FeedbackError error = FeedbackError::unavailable;  // meaningful when failed

        static State failed(FeedbackError error) { return {.kind = Kind::failed, .error = error}; }
        friend bool operator==(const State& a, const State& b) {
            return a.kind == b.kind && (a.kind != Kind::failed || a.error == b.error);
        }
    };

    FeedbackSubmissionController(Executor& mainExecutor, std::shared_ptr<FeedbackSending> sender,
                                 UuidGenerating& uuids);
    ~FeedbackSubmissionController();
    FeedbackSubmissionController(const FeedbackSubmissionController&) = delete;
    FeedbackSubmissionController& operator=(const FeedbackSubmissionController&) = delete;

    const Observable<State>& state() const { return state_; }
    const std::optional<FeedbackRequest>& pendingRequest() const { return pendingRequest_; }
    // Whether the sender can send at all in this build.
    bool senderIsSetUp() const { return sender_->isSetUp(); }

    // Starts sending and returns the identifier used; none when the draft cannot be sent or a send is
    // under way or done.
    std::optional<Uuid> submit(const FeedbackDraft& draft, const std::optional<FeedbackAppDetails>& details);

    // Forgets the pending request (stopping its send) when the draft no longer matches it; true when it did.
    bool discardPendingRequestIfChanged(const FeedbackDraft& draft,
                                        const std::optional<FeedbackAppDetails>& details);

    // The form went away: stops a running send; `sent` and `failed` stay.
    void cancel();

private:
    static Task<void> run(std::weak_ptr<FeedbackSubmissionController*> owner,
                          std::shared_ptr<FeedbackSending> sender, FeedbackRequest request);
    void stopTask();

    Executor& executor_;
    std::shared_ptr<FeedbackSending> sender_;
    UuidGenerating& uuids_;
    Observable<State> state_;
    std::optional<FeedbackRequest> pendingRequest_;
    std::optional<TaskHandle<void>> task_;
    // The sending task reaches the controller only through this; it expires with the controller.
    std::shared_ptr<FeedbackSubmissionController*> self_;
};

}  // namespace quorvane
