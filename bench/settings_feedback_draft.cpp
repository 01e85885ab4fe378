#include <benchmark/benchmark.h>

#include <string>

#include "ui/models/FeedbackDraftChecks.h"

// The form checks the draft on every keystroke; a frame is 16 ms.
namespace quorvane {
namespace {

FeedbackDraft draftOf(std::size_t characters) {
    // ASCII: at 3,000 characters the draft is within both limits, so the characters are counted.
    std::string message(characters, 'a');
    return FeedbackDraft{.category = FeedbackDraft::Category::issue,
                         .message = std::move(message),
                         .includesAppDetails = false,
                         .pendingRequestID = std::nullopt};
}

void BM_FeedbackValidationMessage(benchmark::State& state) {
    const auto draft = draftOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(feedbackValidationMessage(draft));
}
BENCHMARK(BM_FeedbackValidationMessage)
    ->Arg(3'000)
    ->Arg(30'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

void BM_FeedbackCanSend(benchmark::State& state) {
    const auto draft = draftOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(canSendFeedback(draft));
}
BENCHMARK(BM_FeedbackCanSend)->Arg(3'000)->Arg(30'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
