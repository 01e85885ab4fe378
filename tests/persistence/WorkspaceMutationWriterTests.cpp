/*
 * These tests drive a WorkspaceMutationWriter on a manually stepped executor and compare two
 * records: the calls that reached a scripted persistence object, and the result each request got
 * back. The first test runs its steps one after another to show which are skipped as stale. The
 * other two hold the first save open so that further requests queue behind it. A snapshot carries
 * its sequence in `savedAt`, so a call logged as "save 5" tells which snapshot was written. After
 * a hold, holding is switched off first, then the held save is resumed, then the executor runs
 * until idle.
 */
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
using WriterResult = std::optional<WorkspacePersistenceError>;

// Used both as the scripted failure and as the expected result, so an equality check shows that
// the writer hands on the error of persistence unchanged.
const WorkspacePersistenceError writerDiskFull =
    WorkspacePersistenceError::inputOutput("write", 28, "No space left");

// Saves and frame-only saves are named by the snapshot's `savedAt`, which the tests use as its sequence.
std::string savedAt(const PersistedWorkspace& workspace) {
    // The cast to int gives text without a decimal point, so sequence 7 reads "7" and matches the
    // expected call "save 7".
    return std::to_string(static_cast<int>(workspace.savedAt));
}

// Apart from `savedAt` the workspace keeps its defaults, so two of these snapshots differ in
// nothing but their sequence.
PersistedWorkspace snapshot(std::uint64_t sequence) {
    PersistedWorkspace workspace;
    workspace.savedAt = static_cast<Timestamp>(sequence);
    return workspace;
}

enum class WriterStepKind { save, frame, flush };
// The sequence goes both into the snapshot and into the request. For a flush it is not read, and
// the tables put 0 there.
struct WriterStep {
    WriterStepKind kind;
    std::uint64_t sequence;
};

// Each step finishes before the next begins, so staleness is judged against what has already been
// written or is waiting as a frame-only save. In "failed save does not count", 3 is written and 5
// fails, which leaves 3 as the newest. Save 4 is therefore written; if the failed 5 counted, 4
// would be reported as done with neither snapshot on disk.
TEST(WorkspaceMutationWriterTest, WritesOnlySnapshotsNewerThanTheNewestWritten) {
    const struct {
        const char* name;
        std::vector<WriterStep> steps;
        // Taken in order by the saves that reach persistence. Saves beyond the end of the list
        // succeed, as the third save does after two scripted results.
        std::vector<WriterResult> saveResults;
        // A stale save can use up one of these too, because it flushes a waiting frame-only save
        // before it reports.
        std::vector<WriterResult> flushResults;
        std::vector<std::string> calls;
        // One entry for each step, in step order. A skipped save whose newer snapshot is on disk
        // gives an empty result, just like a written one, so only `calls` tells them apart.
        std::vector<WriterResult> results;
    } cases[] = {
        {"older save skipped",
         {{WriterStepKind::save, 7}, {WriterStepKind::save, 6}},
         {},
         {},
         {"save 7"},
         {{}, {}}},
        {"same sequence skipped",
         {{WriterStepKind::save, 5}, {WriterStepKind::save, 5}},
         {},
         {},
         {"save 5"},
         {{}, {}}},
        {"first request written", {{WriterStepKind::save, 1}}, {}, {}, {"save 1"}, {{}}},
        {"failed save does not count",
         {{WriterStepKind::save, 3}, {WriterStepKind::save, 5}, {WriterStepKind::save, 4}},
         {std::nullopt, writerDiskFull},
         {},
         {"save 3", "save 5", "save 4"},
         {{}, writerDiskFull, {}}},
        {"older frame-only skipped",
         {{WriterStepKind::frame, 4}, {WriterStepKind::frame, 3}},
         {},
         {},
         {"frame 4"},
         {{}, {}}},
        {"flush never skipped and keeps the newest",
         {{WriterStepKind::flush, 0}, {WriterStepKind::save, 1}},
         {},
         {},
         {"flush", "save 1"},
         {{}, {}}},
        // A save is reported only once the newer snapshot is on disk: the waiting frame-only save is
        // flushed first, and its failure is the skipped save's failure.
        {"stale save behind a waiting frame-only save",
         {{WriterStepKind::frame, 9}, {WriterStepKind::save, 8}},
         {},
         {},
         {"frame 9", "flush"},
         {{}, {}}},
        {"stale save whose newer snapshot cannot be written",
         {{WriterStepKind::frame, 9}, {WriterStepKind::save, 8}},
         {},
         {writerDiskFull},
         {"frame 9", "flush"},
         {{}, writerDiskFull}},
        {"stale save behind a flushed frame-only save",
         {{WriterStepKind::frame, 9}, {WriterStepKind::flush, 0}, {WriterStepKind::save, 8}},
         {},
         {},
         {"frame 9", "flush"},
         {{}, {}, {}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case needs its own writer: the first case writes sequence 7, which would make the
        // lower sequences of later cases stale.
        ManualExecutor executor;
        auto persistence = std::make_shared<ScriptedPersistence>(savedAt);
        persistence->saveResults.assign(testCase.saveResults.begin(), testCase.saveResults.end());
        persistence->flushResults.assign(testCase.flushResults.begin(), testCase.flushResults.end());
        auto writer = std::make_shared<WorkspaceMutationWriter>(executor, persistence);

        std::vector<WriterResult> results;
        for (const WriterStep& step : testCase.steps) {
            switch (step.kind) {
                case WriterStepKind::save:
                    results.push_back(
                        runTask(executor, writer->saveImmediately(snapshot(step.sequence), step.sequence)));
                    break;
                case WriterStepKind::frame:
                    runTask(executor, writer->scheduleFrameOnlySave(snapshot(step.sequence), step.sequence));
                    // A frame-only save gives no result to check here; the empty entry keeps
                    // `results` lined up with the steps.
                    results.push_back(std::nullopt);
                    break;
                case WriterStepKind::flush:
                    results.push_back(runTask(executor, writer->flush()));
                    break;
            }
        }
        EXPECT_EQ(persistence->calls, testCase.calls);
        EXPECT_EQ(results, testCase.results);
    }
}

// Save 2 is held in persistence while save 1 and a flush wait. Once it is let go, save 1 is older
// than what was written and finishes without a call, while the flush goes through, so the calls
// are "save 2", "flush" but three requests finish.
TEST(WorkspaceMutationWriterTest, RequestsArrivingDuringAWriteFollowInOrder) {
    ManualExecutor executor;
    auto persistence = std::make_shared<ScriptedPersistence>(savedAt);
    persistence->holdSaves = true;
    auto writer = std::make_shared<WorkspaceMutationWriter>(executor, persistence);

    std::vector<std::string> finished;
    // Notes each request's name and outcome as it completes, so `finished` shows the completion
    // order. The coroutine lambda takes what it needs as parameters, which live in the coroutine
    // frame; captures would belong to a temporary closure that is gone once this statement ends.
    const auto request = [&](std::string name, Task<WriterResult> task) {
        spawn(executor,
              [](std::string label, Task<WriterResult> inner, std::vector<std::string>& done) -> Task<void> {
                  WriterResult result = co_await std::move(inner);
                  done.push_back(label + (result ? " failed" : " ok"));
              }(std::move(name), std::move(task), finished));
    };
    request("save 2", writer->saveImmediately(snapshot(2), 2));
    request("save 1", writer->saveImmediately(snapshot(1), 1));
    request("flush", writer->flush());
    executor.runUntilIdle();

    EXPECT_THAT(persistence->calls, ElementsAre("save 2"));
    EXPECT_TRUE(writer->isDraining());
    // Even the stale save 1 has no answer yet, since the write it depends on could still fail.
    EXPECT_TRUE(finished.empty());

    // Holding ends before the held save is resumed, so that save 3 below runs straight through.
    persistence->holdSaves = false;
    persistence->heldSaves.front().resume(true);
    executor.runUntilIdle();

    EXPECT_THAT(persistence->calls, ElementsAre("save 2", "flush"));
    EXPECT_THAT(finished, ElementsAre("save 2 ok", "save 1 ok", "flush ok"));
    EXPECT_FALSE(writer->isDraining());
    // Save 1 finished after save 2 but must not lower the newest sequence.
    EXPECT_EQ(writer->newestWrittenSequence(), 2u);

    // A writer that has drained its queue must start again for a new request.
    request("save 3", writer->saveImmediately(snapshot(3), 3));
    executor.runUntilIdle();
    EXPECT_THAT(persistence->calls, ElementsAre("save 2", "flush", "save 3"));
    EXPECT_FALSE(writer->isDraining());
}

// While a write runs, the saves queued behind it are one write of the newest snapshot, whose result each
// of them gets; a frame-only save or a flush between them keeps them apart.
TEST(WorkspaceMutationWriterTest, SavesQueuedBehindAWriteAreOneWriteOfTheNewest) {
    const struct {
        const char* name;
        std::vector<WriterStep> queued;
        // The first entry goes to save 2, which is already running, so an error in second place
        // hits the joined write behind it.
        std::vector<WriterResult> saveResults;
        std::vector<std::string> calls;
        // Each request reports its own outcome even when it shared a write. Save 3 fails along
        // with 4 in "the newest fails", but save 1 succeeds in "one already on disk", because 2
        // already covers it whatever happens to 4.
        std::vector<std::string> finished;
    } cases[] = {
        {"three saves",
         {{WriterStepKind::save, 3}, {WriterStepKind::save, 4}, {WriterStepKind::save, 5}},
         {},
         {"save 2", "save 5"},
         {"save 2 ok", "save 3 ok", "save 4 ok", "save 5 ok"}},
        {"the newest fails",
         {{WriterStepKind::save, 3}, {WriterStepKind::save, 4}},
         {std::nullopt, writerDiskFull},
         {"save 2", "save 4"},
         {"save 2 ok", "save 3 failed", "save 4 failed"}},
        {"one already on disk",
         {{WriterStepKind::save, 1}, {WriterStepKind::save, 4}},
         {std::nullopt, writerDiskFull},
         {"save 2", "save 4"},
         {"save 2 ok", "save 1 ok", "save 4 failed"}},
        {"a frame-only save between",
         {{WriterStepKind::save, 3}, {WriterStepKind::frame, 4}, {WriterStepKind::save, 5}},
         {},
         {"save 2", "save 3", "frame 4", "save 5"},
         {"save 2 ok", "save 3 ok", "frame 4 ok", "save 5 ok"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ManualExecutor executor;
        auto persistence = std::make_shared<ScriptedPersistence>(savedAt);
        persistence->saveResults.assign(testCase.saveResults.begin(), testCase.saveResults.end());
        persistence->holdSaves = true;
        auto writer = std::make_shared<WorkspaceMutationWriter>(executor, persistence);

        std::vector<std::string> finished;
        const auto request = [&](std::string name, Task<WriterResult> task) {
            spawn(executor,
                  [](std::string label, Task<WriterResult> inner,
                     std::vector<std::string>& done) -> Task<void> {
                      WriterResult result = co_await std::move(inner);
                      done.push_back(label + (result ? " failed" : " ok"));
                  }(std::move(name), std::move(task), finished));
        };
        // Wraps the frame-only save in a task of the type that `request` takes. This coroutine
        // does use captures, so the named closure has to outlive its tasks; the final run until
        // idle completes them within the same pass of the loop.
        const auto frameOnly = [&](std::uint64_t sequence) -> Task<WriterResult> {
            co_await writer->scheduleFrameOnlySave(snapshot(sequence), sequence);
            co_return std::nullopt;
        };
        request("save 2", writer->saveImmediately(snapshot(2), 2));
        // Brings save 2 into persistence, where it is held, before anything is queued behind it.
        executor.runUntilIdle();
        for (const WriterStep& step : testCase.queued) {
            const std::string name = std::to_string(step.sequence);
            // Every kind other than a save is sent as a frame-only save, so a flush step in this
            // table would need a branch of its own.
            if (step.kind == WriterStepKind::save)
                request("save " + name, writer->saveImmediately(snapshot(step.sequence), step.sequence));
            else
                request("frame " + name, frameOnly(step.sequence));
        }
        executor.runUntilIdle();
        persistence->holdSaves = false;
        persistence->heldSaves.front().resume(true);
        executor.runUntilIdle();

        EXPECT_EQ(persistence->calls, testCase.calls);
        EXPECT_EQ(finished, testCase.finished);
        EXPECT_FALSE(writer->isDraining());
    }
}

}  // namespace
}  // namespace quorvane
