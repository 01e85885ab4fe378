#pragma once

#include <algorithm>
#include <vector>

#include "model/PersistedWindowRecord.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Uuid.h"
#include "store/ProjectStore.h"

namespace quorvane {

// The expected frame writes one operation began in the store. Each is completed exactly once: with its
// verdict once the window was read back, or unverified and without a descriptor when the operation ends
// without getting there (its task was destroyed while suspended).
class ExpectedFrameWrites {
public:
    explicit ExpectedFrameWrites(ProjectStore& store) : store_(store) {}
    ExpectedFrameWrites(const ExpectedFrameWrites&) = delete;
    ExpectedFrameWrites& operator=(const ExpectedFrameWrites&) = delete;
    ~ExpectedFrameWrites() {
        for (const Open& write : open_)
            store_.completeExpectedFrameWrite(write.token, write.window, write.record, nullptr, false);
    }

    Uuid begin(const WindowIdentifier& window, const WindowRecordID& record, const CodableFrame& target) {
        const Uuid token = store_.beginExpectedFrameWrite(window, target);
        open_.push_back({token, window, record});
        return token;
    }

    void complete(const Uuid& token, const WindowDescriptor* observed, bool verified) {
        const auto found =
            std::ranges::find_if(open_, [&](const Open& write) { return write.token == token; });
        if (found == open_.end()) return;
        const Open write = *found;
        open_.erase(found);
        store_.completeExpectedFrameWrite(write.token, write.window, write.record, observed, verified);
    }

private:
    struct Open {
        Uuid token;
        WindowIdentifier window;
        WindowRecordID record;
    };

    ProjectStore& store_;
    std::vector<Open> open_;
};

}  // namespace quorvane
