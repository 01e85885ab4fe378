/*
 * Parks each post in `posts` beside a one-shot answer, then suspends until either `answer` or the
 * cancellation of the awaiting task resumes it.
 */
#include "platform/sim/SimHttpsPosting.h"

#include "async/TaskContext.h"

namespace quorvane {

Task<HttpsPostResult> SimHttpsPosting::post(HttpsPostRequest request) {
    OneShot<HttpsPostResult> answer;
    // Recorded ahead of the first `co_await`, so the index a test answers by follows the order in
    // which the bodies ran.
    posts.push_back(Pending{.request = std::move(request), .answer = answer});
    const CancellationToken token = co_await currentCancellationToken();
    CancellationRegistration registration =
        token.onCancel([answer] { answer.resume(HttpsPostResult::cancelled()); });
    HttpsPostResult result = co_await answer;
    co_return result;
}

}  // namespace quorvane
