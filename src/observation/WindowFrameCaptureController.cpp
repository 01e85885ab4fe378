/*
 * Debounces frame captures per window and drops those that have become stale. scheduleCapture()
 * issues a token and starts a delay task, which passes through waitThenFire() and fireCapture() to
 * capture(), where the frame is read, stored and saved. pendingByWindowID_ holds captures still
 * waiting, while currentTokens_ also covers those already reading. Each waiting entry therefore
 * has a matching token, and removing or replacing that token is enough to stop a running capture
 * from storing.
 */
#include "observation/WindowFrameCaptureController.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"

namespace quorvane {

std::shared_ptr<WindowFrameCaptureController> WindowFrameCaptureController::create(
    ProjectStore& projectStore, WorkspaceMutationController& mutationController,
    std::weak_ptr<WindowFrameReconciling> reconciler, Environment environment, Duration reconciliationDelay) {
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr, because the delay tasks and the flush rely on weak_from_this() and
    // shared_from_this().
    return std::shared_ptr<WindowFrameCaptureController>(new WindowFrameCaptureController(
        projectStore, mutationController, std::move(reconciler), environment, reconciliationDelay));
}

WindowFrameCaptureController::WindowFrameCaptureController(ProjectStore& projectStore,
                                                           WorkspaceMutationController& mutationController,
                                                           std::weak_ptr<WindowFrameReconciling> reconciler,
                                                           Environment environment,
                                                           Duration reconciliationDelay)
    : projectStore_(projectStore),
      mutationController_(mutationController),
      reconciler_(std::move(reconciler)),
      environment_(environment),
      reconciliationDelay_(reconciliationDelay) {}

void WindowFrameCaptureController::scheduleCapture(WindowIdentifier windowID,
                                                   RunningApplicationInfo application) {
    if (projectStore_.geometryIsPaused().get()) return;
    std::optional<WindowRecordID> recordID = projectStore_.recordID(windowID);
    if (!recordID) return;
    // Cancels the older delay only; its map entry is overwritten further down.
    if (auto waiting = pendingByWindowID_.find(windowID); waiting != pendingByWindowID_.end())
        cancelTask(waiting->second);

    // A fresh token outdates the window's earlier capture even when its delay has passed and it is
    // in the middle of a read, where cancelling the delay would come too late.
    const Uuid token = environment_.uuids.makeRandom();
    currentTokens_.insert_or_assign(windowID, token);
    TaskHandle<void> task =
        spawn(environment_.mainExecutor,
              waitThenFire(weak_from_this(), environment_.timers, reconciliationDelay_, windowID, token));
    // The record, epoch and generations are noted at scheduling time, so a change during the delay
    // counts as much as one during the read.
    pendingByWindowID_.insert_or_assign(
        windowID, PendingCapture{token, std::move(application), windowID, std::move(*recordID), captureEpoch_,
                                 projectStore_.topologyGeneration().get(), frameWriteGeneration(windowID),
                                 std::move(task)});
}

Task<void> WindowFrameCaptureController::waitThenFire(std::weak_ptr<WindowFrameCaptureController> weak,
                                                      TimerScheduling& timers, Duration delay,
                                                      WindowIdentifier windowID, Uuid token) {
    // The function is static and takes its arguments by value, apart from the timers, so a
    // sleeping task keeps no pointer to the controller. The timers must outlive the sleep.
    Task<bool> sleep = timers.sleep(delay);
    if (!co_await std::move(sleep)) co_return;
    std::shared_ptr<WindowFrameCaptureController> strong = weak.lock();
    if (!strong) co_return;
    // The strong reference stays in this coroutine's frame and keeps the controller alive until
    // the capture has ended.
    Task<void> fire = strong->fireCapture(windowID, token);
    co_await std::move(fire);
}

Task<void> WindowFrameCaptureController::fireCapture(WindowIdentifier windowID, Uuid token) {
    auto waiting = pendingByWindowID_.find(windowID);
    // With a delay of 0.3 s, an event at 0 s and another at 0.1 s leave the second token in the
    // map. If the first task still wakes, it finds a different token and ends; the second fires at
    // about 0.4 s.
    if (waiting == pendingByWindowID_.end() || !(waiting->second.token == token)) co_return;
    // Moved out and erased before the first suspension, since other work may change the map
    // meanwhile and invalidate the iterator.
    PendingCapture pending = std::move(waiting->second);
    pendingByWindowID_.erase(waiting);
    // The delay task is the one running this capture: it must not be cancelled later.
    pending.task.reset();
    Task<void> run = capture(std::move(pending));
    co_await std::move(run);
}

Task<void> WindowFrameCaptureController::capture(PendingCapture pending) {
    // This first check spares a read whose result would be thrown away.
    if (isCaptureCurrent(pending)) {
        if (std::shared_ptr<WindowFrameReconciling> reconciler = reconciler_.lock()) {
            Task<std::optional<WindowDescriptor>> read =
                reconciler->currentDescriptor(pending.windowID, pending.application);
            std::optional<WindowDescriptor> descriptor = co_await std::move(read);
            // Other main-thread work ran during the read.
            if (descriptor && isCaptureCurrent(pending) &&
                projectStore_.captureWindowFrame(*descriptor, pending.recordID)) {
                Task<void> save = mutationController_.persistFrames();
                co_await std::move(save);
            }
        }
    }
    // Runs for stale and failed captures too, so that their tokens do not linger.
    finishCapture(pending);
}

bool WindowFrameCaptureController::isCaptureCurrent(const PendingCapture& pending) const {
    auto current = currentTokens_.find(pending.windowID);
    if (current == currentTokens_.end() || !(current->second == pending.token)) return false;
    if (pending.captureEpoch != captureEpoch_) return false;
    if (projectStore_.geometryIsPaused().get()) return false;
    if (pending.topologyGeneration != projectStore_.topologyGeneration().get()) return false;
    if (frameWriteGeneration(pending.windowID) != pending.frameWriteGeneration) return false;
    // A window that has lost its record yields an empty optional, which never equals the stored
    // record ID.
    return projectStore_.recordID(pending.windowID) == pending.recordID;
}

void WindowFrameCaptureController::finishCapture(const PendingCapture& pending) {
    auto current = currentTokens_.find(pending.windowID);
    // The comparison protects a newer capture: if the window was scheduled again during the read,
    // the token found here belongs to that one and must stay.
    if (current != currentTokens_.end() && current->second == pending.token) currentTokens_.erase(current);
}

void WindowFrameCaptureController::cancelCapture(const WindowIdentifier& windowID) {
    // Dropping the token stops a capture that is already reading; the lines below deal with one
    // still waiting.
    currentTokens_.erase(windowID);
    if (auto waiting = pendingByWindowID_.find(windowID); waiting != pendingByWindowID_.end()) {
        cancelTask(waiting->second);
        pendingByWindowID_.erase(waiting);
    }
}

void WindowFrameCaptureController::discardCaptures(std::int32_t processIdentifier) {
    // Collected first because cancelCapture() erases from currentTokens_, which would invalidate
    // the loop over it. Searching the tokens rather than the waiting entries also finds captures
    // in the middle of a read.
    std::vector<WindowIdentifier> windows;
    for (const auto& [windowID, token] : currentTokens_)
        if (windowID.processIdentifier == processIdentifier) windows.push_back(windowID);
    for (const WindowIdentifier& windowID : windows) cancelCapture(windowID);
}

void WindowFrameCaptureController::cancelAll() {
    // The raised epoch and the cleared tokens each make isCaptureCurrent() fail for captures that
    // have left the waiting map, including those a flush has taken out.
    ++captureEpoch_;
    for (const auto& [windowID, pending] : pendingByWindowID_) cancelTask(pending);
    pendingByWindowID_.clear();
    currentTokens_.clear();
}

Task<void> WindowFrameCaptureController::flushPendingCaptures() {
    // Kept alive until the save pipeline is flushed.
    std::shared_ptr<WindowFrameCaptureController> self = shared_from_this();
    // The waiting entries are moved out before anything is awaited, so events arriving during the
    // flush fill an empty map and run on their own delay. The tokens stay in place, otherwise the
    // selected captures would count as stale.
    std::vector<PendingCapture> selected;
    selected.reserve(pendingByWindowID_.size());
    for (auto& [windowID, pending] : pendingByWindowID_) {
        cancelTask(pending);
        pending.task.reset();
        selected.push_back(std::move(pending));
    }
    pendingByWindowID_.clear();
    // The hash map has no defined order, so sorting makes the sequence repeatable: process 100
    // with hash 9 comes before process 200 with hash 1.
    std::sort(selected.begin(), selected.end(), [](const PendingCapture& left, const PendingCapture& right) {
        if (left.windowID.processIdentifier != right.windowID.processIdentifier)
            return left.windowID.processIdentifier < right.windowID.processIdentifier;
        return left.windowID.accessibilityElementHash < right.windowID.accessibilityElementHash;
    });
    // Captures run one after another and are checked at their turn, so a window rescheduled while
    // an earlier one was read is skipped here.
    for (PendingCapture& pending : selected) {
        Task<void> run = capture(std::move(pending));
        co_await std::move(run);
    }
    Task<void> flush = mutationController_.flush();
    co_await std::move(flush);
}

std::uint64_t WindowFrameCaptureController::frameWriteGeneration(const WindowIdentifier& windowID) const {
    const auto& generations = projectStore_.frameWriteGenerations().get();
    auto found = generations.find(windowID);
    // A window without an entry counts as generation 0, so a nonzero entry that appears later
    // outdates a capture scheduled before it.
    return found == generations.end() ? 0 : found->second;
}

void WindowFrameCaptureController::cancelTask(const PendingCapture& pending) {
    // The handle is empty once the delay has fired or a flush has taken the capture over.
    if (pending.task) pending.task->cancel();
}

}  // namespace quorvane
