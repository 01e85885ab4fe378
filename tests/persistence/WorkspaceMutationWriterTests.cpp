#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PersistenceTestSupport.h"
#include "ScriptedPersistence.h"
#include "persistence/WorkspaceMutationWriter.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using ::testing::ElementsAre;
using Result = std::optional<WorkspacePersistenceError>;

const WorkspacePersistenceError diskFull =
    WorkspacePersistenceError::inputOutput("write", 28, "No space left");

// Saves and frame-only saves are named by the snapshot's `savedAt`, which the tests use as its sequence.
std::string savedAt(const PersistedWorkspace& workspace) {
    return std::to_string(static_cast<int>(workspace.savedAt));
}

PersistedWorkspace snapshot(std::uint64_t sequence) {
    PersistedWorkspace workspace;
    workspace.savedAt = static_cast<Timestamp>(sequence);
    return workspace;
}

enum class Kind { save, frame, flush };
struct Step {
    Kind kind;
    std::uint64_t sequence;
};

TEST(WorkspaceMutationWriterTest, WritesOnlySnapshotsNewerThanTheNewestWritten) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<Result> saveResults;
        std::vector<Result> flushResults;
        std::vector<std::string> calls;
        std::vector<Result> results;
    } cases[] = {
        {"older save skipped", {{Kind::save, 7}, {Kind::save, 6}}, {}, {}, {"save 7"}, {{}, {}}},
        {"same sequence skipped", {{Kind::save, 5}, {Kind::save, 5}}, {}, {}, {"save 5"}, {{}, {}}},
        {"first request written", {{Kind::save, 1}}, {}, {}, {"save 1"}, {{}}},
        {"failed save does not count",
         {{Kind::save, 3}, {Kind::save, 5}, {Kind::save, 4}},
         {std::nullopt, diskFull},
         {},
         {"save 3", "save 5", "save 4"},
         {{}, diskFull, {}}},
        {"older frame-only skipped", {{Kind::frame, 4}, {Kind::frame, 3}}, {}, {}, {"frame 4"}, {{}, {}}},
        {"flush never skipped and keeps the newest",
         {{Kind::flush, 0}, {Kind::save, 1}},
         {},
         {},
         {"flush", "save 1"},
         {{}, {}}},
        // A save is reported only once the newer snapshot is on disk: the waiting frame-only save is
        // flushed first, and its failure is the skipped save's failure.
        {"stale save behind a waiting frame-only save",
         {{Kind::frame, 9}, {Kind::save, 8}},
         {},
         {},
         {"frame 9", "flush"},
         {{}, {}}},
        {"stale save whose newer snapshot cannot be written",
         {{Kind::frame, 9}, {Kind::save, 8}},
         {},
         {diskFull},
         {"frame 9", "flush"},
         {{}, diskFull}},
        {"stale save behind a flushed frame-only save",
         {{Kind::frame, 9}, {Kind::flush, 0}, {Kind::save, 8}},
         {},
         {},
         {"frame 9", "flush"},
         {{}, {}, {}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ManualExecutor executor;
        auto persistence = std::make_shared<ScriptedPersistence>(savedAt);
        persistence->saveResults.assign(testCase.saveResults.begin(), testCase.saveResults.end());
        persistence->flushResults.assign(testCase.flushResults.begin(), testCase.flushResults.end());
        auto writer = std::make_shared<WorkspaceMutationWriter>(executor, persistence);

        std::vector<Result> results;
        for (const Step& step : testCase.steps) {
            switch (step.kind) {
                case Kind::save:
                    results.push_back(
                        runTask(executor, writer->saveImmediately(snapshot(step.sequence), step.sequence)));
                    break;
                case Kind::frame:
                    runTask(executor, writer->scheduleFrameOnlySave(snapshot(step.sequence), step.sequence));
                    results.push_back(std::nullopt);
                    break;
                case Kind::flush:
                    results.push_back(runTask(executor, writer->flush()));
                    break;
            }
        }
        EXPECT_EQ(persistence->calls, testCase.calls);
        EXPECT_EQ(results, testCase.results);
    }
}

TEST(WorkspaceMutationWriterTest, RequestsArrivingDuringAWriteFollowInOrder) {
    ManualExecutor executor;
    auto persistence = std::make_shared<ScriptedPersistence>(savedAt);
    persistence->holdSaves = true;
    auto writer = std::make_shared<WorkspaceMutationWriter>(executor, persistence);

    std::vector<std::string> finished;
    const auto request = [&](std::string name, Task<Result> task) {
        spawn(executor,
              [](std::string label, Task<Result> inner, std::vector<std::string>& done) -> Task<void> {
                  Result result = co_await std::move(inner);
                  done.push_back(label + (result ? " failed" : " ok"));
              }(std::move(name), std::move(task), finished));
    };
    request("save 2", writer->saveImmediately(snapshot(2), 2));
    request("save 1", writer->saveImmediately(snapshot(1), 1));
    request("flush", writer->flush());
    executor.runUntilIdle();

    EXPECT_THAT(persistence->calls, ElementsAre("save 2"));
    EXPECT_TRUE(writer->isDraining());
    EXPECT_TRUE(finished.empty());

    persistence->holdSaves = false;
    persistence->heldSaves.front().resume(true);
    executor.runUntilIdle();

    EXPECT_THAT(persistence->calls, ElementsAre("save 2", "flush"));
    EXPECT_THAT(finished, ElementsAre("save 2 ok", "save 1 ok", "flush ok"));
    EXPECT_FALSE(writer->isDraining());
    EXPECT_EQ(writer->newestWrittenSequence(), 2u);

    request("save 3", writer->saveImmediately(snapshot(3), 3));
    executor.runUntilIdle();
    EXPECT_THAT(persistence->calls, ElementsAre("save 2", "flush", "save 3"));
    EXPECT_FALSE(writer->isDraining());
}

}  // namespace
}  // namespace quorvane
