#pragma once

#include "async/BackgroundPool.h"

namespace quorvane {

// Runs each job inside `submit`, on the submitting thread. For tests.
class InlineBackgroundPool final : public BackgroundPool {
public:
    void submit(Job job) override { job(); }
};

}  // namespace quorvane
