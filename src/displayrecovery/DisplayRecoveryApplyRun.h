#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/Clocks.h"
#include "async/Task.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutOverflowReturn.h"

namespace quorvane {

// One run of display recovery's apply routine and the state it keeps across its suspensions. Lives in the
// routine's coroutine frame.
class DisplayRecoveryApplyRun {
public:
    DisplayRecoveryApplyRun(DisplayRecoveryController& controller, DisplayRecoveryApplyRequest request);

    Task<std::optional<ProjectLayoutResult>> run();

private:
    // How a placement fared in the checks before its write.
    enum class WindowCheck { pass, stale, positionOnlyUnavailable };

    // Admission to the capture of the currency inputs; false: give up.
    Task<bool> admitAndPlan();
    void negotiateAndSeedResults();
    // The saved arrangement made current and saved; false when the request went stale before it.
    Task<bool> adoptArrangement();
    void filterPlacements();
    Task<void> recordIntentsAndMove();
    // The intent record and its save; false when either failed (the loop ends).
    Task<bool> recordIntent(const DisplayRecoveryPlacement& placement,
                            const DisplayRecoveryDestination& destination,
                            const DisplayPlacementCheckpoint& target);
    bool isAlreadyInPlace(const DisplayRecoveryPlacement& placement) const;
    WindowCheck checkWindow(const DisplayRecoveryPlacement& placement,
                            const std::vector<WindowDescriptor>& windows,
                            const WindowDescriptor*& found) const;
    Task<void> moveSingle(DisplayRecoveryFrameMove move);
    Task<void> writeTileBatch();
    Task<void> returnOverflowWindows();
    // Moves the windows that kept a larger size than their place back inside their display's work area.
    Task<void> keepOversizedWindowsInside();
    void reportPlacementsWithoutResult();
    Task<void> verify();
    // The re-run's result when the routine ran again.
    Task<std::optional<ProjectLayoutResult>> rerunIfSizesChanged();
    ProjectLayoutResult complete();
    std::vector<DisplayRecoveryMember> projectMembersWithWindow() const;

    bool current() const { return controller_.isApplyCurrent(currency_); }
    void stale(const WindowRecordID& record);
    void endResolution();

    DisplayRecoveryController& controller_;
    ProjectStore& store_;
    DisplayRecoveryApplyRequest request_;
    UptimeInstant startedAt_{};
    bool resolutionBegun_ = false;
    ProjectLayoutConfiguration admittedConfiguration_;
    std::vector<WindowDescriptor> firstWindows_;
    std::vector<WindowDescriptor> latestWindows_;
    std::unordered_map<WindowIdentifier, Rect> initialFrames_;
    std::optional<WindowIdentifier> focusWindow_;
    DisplayRecoveryPlan plan_;
    DisplayRecoveryCurrency currency_;
    std::vector<ProjectLayoutWindowResult> results_;
    std::optional<std::string> failure_;
    bool skipsIntents_ = false;
    std::vector<DisplayRecoveryFrameMove> tileBatch_;
    std::optional<LayoutPlan> layout_;
    std::unordered_set<WindowRecordID> geometryFailures_;
    bool verifiedWhileCurrent_ = false;
};

// The windows without room that the overflow return keeps where they are although no display shows their
// title strip: each gets the nearest free spot on its display, else is clamped onto it.
std::vector<LayoutOverflowReturn::Target> unreachableOverflowTargets(
    const std::vector<DisplayLayoutPlan>& displayPlans,
    const std::vector<LayoutOverflowReturn::Target>& targets,
    const std::unordered_map<WindowRecordID, WindowIdentifier>& windowIDsByRecord,
    const std::unordered_map<WindowIdentifier, Rect>& nowFrames, const std::vector<LayoutDisplay>& displays,
    const std::unordered_map<WindowIdentifier, Size>& minimumSizes);

}  // namespace quorvane
