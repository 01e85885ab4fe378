#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/OneShot.h"
#include "async/Task.h"
#include "persistence/WorkspacePersisting.h"

namespace quorvane::testing {

// Records what reaches it ("save", "frame", "flush"; a save or frame-only save followed by " " and the
// snapshot's name when `name` is given) and answers with scripted results, success once the script is used
// up. While `holdSaves` is set each save waits until the test resumes its entry of `heldSaves`.
class ScriptedPersistence : public WorkspacePersisting {
public:
    using Result = std::optional<WorkspacePersistenceError>;
    using Naming = std::function<std::string(const PersistedWorkspace&)>;

    explicit ScriptedPersistence(Naming name = nullptr) : name_(std::move(name)) {}

    std::vector<std::string> calls;
    std::deque<Result> saveResults;
    std::deque<Result> flushResults;
    std::optional<PersistedWorkspace> lastSaved;
    bool holdSaves = false;
    std::vector<OneShot<bool>> heldSaves;

    // How many calls of the kind ("save", "frame" or "flush") arrived.
    int count(std::string_view kind) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
            return call == kind || call.starts_with(std::string(kind) + " ");
        }));
    }

    Task<WorkspaceLoadResult> load() override { co_return WorkspaceLoadResult{}; }
    Task<Result> save(PersistedWorkspace workspace) override {
        calls.push_back(named("save", workspace));
        lastSaved = std::move(workspace);
        if (holdSaves) {
            OneShot<bool> release;
            heldSaves.push_back(release);
            co_await release;
        }
        co_return next(saveResults);
    }
    Task<void> scheduleFrameOnlySave(PersistedWorkspace workspace) override {
        calls.push_back(named("frame", workspace));
        co_return;
    }
    Task<Result> flushPendingFrameSave() override {
        calls.push_back("flush");
        co_return next(flushResults);
    }

private:
    std::string named(std::string call, const PersistedWorkspace& workspace) const {
        return name_ ? call + " " + name_(workspace) : call;
    }
    static Result next(std::deque<Result>& results) {
        if (results.empty()) return std::nullopt;
        Result result = std::move(results.front());
        results.pop_front();
        return result;
    }

    Naming name_;
};

}  // namespace quorvane::testing
