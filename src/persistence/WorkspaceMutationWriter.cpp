/*
 * Each public call becomes a variant operation paired with a one-shot answer, and a call that
 * finds no drain running spawns the loop that empties the queue. The loop folds neighbouring saves
 * together, awaits perform, and only then resumes the callers. perform compares the sequence with
 * two counters, handed over and known on disk, to choose between writing, flushing and answering
 * at once.
 */
#include "persistence/WorkspaceMutationWriter.h"

#include <utility>
#include <vector>

#include "async/TaskHandle.h"

namespace quorvane {

WorkspaceMutationWriter::WorkspaceMutationWriter(Executor& executor,
                                                 std::shared_ptr<WorkspacePersisting> persistence)
    : executor_(executor), persistence_(std::move(persistence)) {}

Task<std::optional<WorkspacePersistenceError>> WorkspaceMutationWriter::saveImmediately(
    PersistedWorkspace workspace, std::uint64_t sequence) {
    return submit(SaveImmediately{std::move(workspace), sequence});
}

Task<void> WorkspaceMutationWriter::scheduleFrameOnlySave(PersistedWorkspace workspace,
                                                          std::uint64_t sequence) {
    Task<Result> request = submit(ScheduleFrameOnlySave{std::move(workspace), sequence});
    // perform answers none for this operation whether it hands over or skips, so only the
    // completion matters here.
    co_await std::move(request);
}

Task<std::optional<WorkspacePersistenceError>> WorkspaceMutationWriter::flush() {
    return submit(Flush{});
}

Task<WorkspaceMutationWriter::Result> WorkspaceMutationWriter::submit(Operation operation) {
    OneShot<Result> done;
    requests_.push_back({std::move(operation), done});
    if (!isDraining_) {
        // Set before the spawn, so a request queued before the drain first runs does not start a
        // second one.
        isDraining_ = true;
        // The drain's frame owns a shared pointer, which keeps the writer alive until the queue is
        // empty.
        spawn(executor_, drain(shared_from_this()));
    }
    co_return co_await done;
}

Task<void> WorkspaceMutationWriter::drain(std::shared_ptr<WorkspaceMutationWriter> self) {
    while (!self->requests_.empty()) {
        Request request = std::move(self->requests_.front());
        self->requests_.pop_front();
        // Saves waiting one behind another: only the newest snapshot is written, and its write answers
        // for the older ones, whose states it holds. One already on disk is saved whatever the write does.
        // Each is answered in the order it came.
        std::vector<std::pair<std::uint64_t, OneShot<Result>>> saves;
        if (const auto* save = std::get_if<SaveImmediately>(&request.operation)) {
            saves.emplace_back(save->sequence, request.done);
            // A frame-only save or flush ends the run, so nothing is reordered across it. Queued
            // saves 5, 7, 6 and a flush give one write of 7, answers to 5, 7 and 6, then the
            // flush.
            while (!self->requests_.empty() &&
                   std::holds_alternative<SaveImmediately>(self->requests_.front().operation)) {
                Request next = std::move(self->requests_.front());
                self->requests_.pop_front();
                const std::uint64_t sequence = std::get<SaveImmediately>(next.operation).sequence;
                saves.emplace_back(sequence, std::move(next.done));
                if (sequence > std::get<SaveImmediately>(request.operation).sequence)
                    request.operation = std::move(next.operation);
            }
        }
        // Read before perform can raise it. With 4 on disk and saves 4 and 6 merged, a failed
        // write of 6 still answers none to 4.
        const std::uint64_t durableBefore = self->newestDurableSequence_;
        Task<Result> work = self->perform(request.operation);
        Result result = co_await std::move(work);
        if (saves.empty()) {
            request.done.resume(std::move(result));
            continue;
        }
        for (auto& [sequence, done] : saves) done.resume(sequence <= durableBefore ? std::nullopt : result);
    }
    // Nothing suspends between the empty check and this reset, so no request can slip in unserved.
    self->isDraining_ = false;
}

Task<WorkspaceMutationWriter::Result> WorkspaceMutationWriter::perform(Operation& operation) {
    if (auto* save = std::get_if<SaveImmediately>(&operation)) {
        if (save->sequence > newestWrittenSequence_) {
            Task<Result> write = persistence_->save(std::move(save->workspace));
            Result failure = co_await std::move(write);
            // A failure moves neither counter, so the same sequence can be tried again. Both start
            // at 0, so real snapshots must be numbered from 1.
            if (!failure) newestWrittenSequence_ = newestDurableSequence_ = save->sequence;
            co_return failure;
        }
        // With 8 handed over and 5 on disk, save 5 is answered here, while save 7 goes on to the
        // flush.
        if (save->sequence <= newestDurableSequence_) co_return std::nullopt;
        // Stale, but the newer snapshot only waits in the persistence: write it before saying "saved".
        Task<Result> flush = flushPersistence();
        co_return co_await std::move(flush);
    }
    if (auto* frameOnly = std::get_if<ScheduleFrameOnlySave>(&operation)) {
        if (frameOnly->sequence > newestWrittenSequence_) {
            Task<void> handOver = persistence_->scheduleFrameOnlySave(std::move(frameOnly->workspace));
            co_await std::move(handOver);
            newestWrittenSequence_ = frameOnly->sequence;
        }
        co_return std::nullopt;
    }
    Task<Result> flush = flushPersistence();
    co_return co_await std::move(flush);
}

Task<WorkspaceMutationWriter::Result> WorkspaceMutationWriter::flushPersistence() {
    Task<Result> flush = persistence_->flushPendingFrameSave();
    Result failure = co_await std::move(flush);
    // The drain runs one operation at a time, so the written counter cannot have moved during the
    // await.
    if (!failure) newestDurableSequence_ = newestWrittenSequence_;
    co_return failure;
}

}  // namespace quorvane
