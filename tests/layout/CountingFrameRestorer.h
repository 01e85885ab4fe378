#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "windows/WindowFrameRestoring.h"

namespace quorvane::testing {

// The frame restoration service with its calls counted; `afterBatch` runs when a batch write has returned,
// before the caller resumes.
class CountingFrameRestorer final : public WindowFrameRestoring {
public:
    explicit CountingFrameRestorer(WindowFrameRestoring& inner) : inner_(inner) {}

    Task<WindowControlResult> restoreFrame(WindowFrameRequest request) override {
        ++singles;
        auto result = co_await inner_.restoreFrame(std::move(request));
        co_return result;
    }
    Task<std::vector<WindowControlResult>> restoreFrames(std::vector<WindowFrameRequest> requests) override {
        batchSizes.push_back(requests.size());
        auto results = co_await inner_.restoreFrames(std::move(requests));
        if (afterBatch) afterBatch();
        co_return results;
    }
    Task<WindowControlResult> restoreWindowFrame(WindowDescriptor window, CodableFrame frame) override {
        return inner_.restoreWindowFrame(std::move(window), frame);
    }
    void beginLayoutResolution() override {
        ++begins;
        inner_.beginLayoutResolution();
    }
    void beginPlacementSequence() override { inner_.beginPlacementSequence(); }
    void endLayoutResolution() override {
        ++ends;
        // The order of the ends among the other calls, for tests of nesting.
        endsAtBatch.push_back(batchSizes.size());
        inner_.endLayoutResolution();
    }

    int singles = 0;
    std::vector<std::size_t> batchSizes;
    int begins = 0;
    int ends = 0;
    std::vector<std::size_t> endsAtBatch;
    std::function<void()> afterBatch;

private:
    WindowFrameRestoring& inner_;
};

}  // namespace quorvane::testing
