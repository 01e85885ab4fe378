#pragma once

#include <cstddef>
#include <vector>

#include "async/OneShot.h"
#include "platform/HttpsPosting.h"

namespace quorvane {

// Scripted HTTPS: every post stays pending until the test answers it; cancelling the awaiting task ends
// it as `cancelled`, as the system transport does.
class SimHttpsPosting final : public HttpsPosting {
public:
    struct Pending {
        HttpsPostRequest request;
        OneShot<HttpsPostResult> answer;
    };

    Task<HttpsPostResult> post(HttpsPostRequest request) override;

    // Answers the `index`th post (in the order they were made).
    void answer(std::size_t index, HttpsPostResult result) { posts[index].answer.resume(std::move(result)); }

    std::vector<Pending> posts;
};

}  // namespace quorvane
