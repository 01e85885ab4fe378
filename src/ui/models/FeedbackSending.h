#pragma once

#include "async/Task.h"
#include "ui/models/FeedbackError.h"
#include "ui/models/FeedbackRequest.h"

namespace quorvane {

// How one send ended: accepted by the service, cancelled, or failed with an error.
struct FeedbackSendResult {
    enum class Kind { accepted, cancelled, failed };
    Kind kind = Kind::accepted;
    FeedbackError error = FeedbackError::unavailable;

    static FeedbackSendResult accepted() { return {}; }
    static FeedbackSendResult cancelled() {
        return {.kind = Kind::cancelled, .error = FeedbackError::unavailable};
    }
    static FeedbackSendResult failed(FeedbackError error) { return {.kind = Kind::failed, .error = error}; }

    friend bool operator==(const FeedbackSendResult&, const FeedbackSendResult&) = default;
};

// Sends one feedback request. Cancelling the awaiting task ends the send as `cancelled`.
class FeedbackSending {
public:
    virtual ~FeedbackSending() = default;
    // Whether this build can send at all (a service address is configured); false: every send fails
    // without trying, so the form offers copying only.
    virtual bool isSetUp() const { return true; }
    virtual Task<FeedbackSendResult> send(FeedbackRequest request) = 0;
};

}  // namespace quorvane
