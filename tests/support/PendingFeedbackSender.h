#pragma once

#include <vector>

#include "async/OneShot.h"
#include "async/TaskContext.h"
#include "ui/models/FeedbackSending.h"

namespace quorvane {

// A feedback sender whose sends stay pending until the test answers them; cancelling the awaiting task
// ends a send as cancelled, as the real client does.
class PendingFeedbackSender final : public FeedbackSending {
public:
    struct Send {
        FeedbackRequest request;
        OneShot<FeedbackSendResult> answer;
        bool cancelled = false;
    };

    Task<FeedbackSendResult> send(FeedbackRequest request) override {
        const auto index = sends.size();
        sends.push_back(Send{.request = std::move(request), .answer = {}, .cancelled = false});
        OneShot<FeedbackSendResult> answer = sends[index].answer;
        const CancellationToken token = co_await currentCancellationToken();
        CancellationRegistration registration = token.onCancel([this, index, answer] {
            sends[index].cancelled = true;
            answer.resume(FeedbackSendResult::cancelled());
        });
        FeedbackSendResult result = co_await answer;
        co_return result;
    }

    std::vector<Send> sends;
};

}  // namespace quorvane
