/*
 * Lets a test decide what a project layout answers without computing one. The test fills the
 * script, may set a hook that runs inside an apply, and afterwards reads the requests and the
 * recorded results. The other overrides give empty or echoed answers, apart from the frame
 * accessor, which ends the process. The store is consulted for the active project at the moment of
 * an apply.
 */
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "async/Task.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutApplying.h"
#include "store/ProjectStore.h"

namespace quorvane::testing {

// A layout collaborator whose answers the test chooses: each `apply` takes the next scripted result (none
// when the script is used up) with the active project as its plan's project, records it and counts the
// call.
class ScriptedLayoutApplying final : public ProjectLayoutApplying {
public:
    explicit ScriptedLayoutApplying(ProjectStore& store) : store_(store) {}

    Task<std::optional<ProjectLayoutResult>> apply(ProjectLayoutApplyRequest request) override {
        // Stored before the hook runs, so the hook already finds this request at the end of the
        // list.
        requests.push_back(std::move(request));
        // Runs before the script is read, so the hook can still add a result or change the active
        // project and have this apply pick that up.
        if (onApply) onApply();
        if (script.empty()) co_return std::nullopt;
        // Moved out first, because the erase destroys the front element. An empty entry is a
        // scripted answer too: it uses up its place and returns no result.
        std::optional<ProjectLayoutResult> next = std::move(script.front());
        script.erase(script.begin());
        // Overwrites whatever project the test had put into the scripted plan.
        if (next) next->plan.projectID = store_.activeProjectID().get();
        co_return next;
    }
    // Adds to the list alone; the observable last result keeps its initial value.
    void record(const ProjectLayoutResult& result, bool) override { recorded.push_back(result); }
    void replaceResult(const ProjectLayoutResult&) override {}
    std::unordered_map<std::uint32_t, WindowRecordID> primaries(const ProjectID&) const override {
        return primariesByDisplay;
    }
    std::vector<LayoutDisplay> displays() const override { return {}; }
    LayoutPlan plan(const ProjectLayoutConfiguration& configuration, const std::vector<WindowDescriptor>&,
                    bool) const override {
        // The plan carries the project and the preset but no placements, whatever windows are
        // passed.
        LayoutPlan plan;
        plan.projectID = configuration.projectID;
        plan.requestedPreset = configuration.preset;
        return plan;
    }
    void forgetOversizedMinimums(const ProjectLayoutConfiguration&,
                                 const std::vector<WindowDescriptor>&) override {}
    void cancelRunsInFlight() override {}
    // There is no frame object to refer to, so a test that gets here stops at once.
    WindowFrameRestoring& frames() const override { std::abort(); }
    const Observable<std::optional<ProjectLayoutResult>>& lastResult() const override { return lastResult_; }
    LayoutSizeConstraints& sizeConstraints() const override { return sizeConstraints_; }
    void reconcileSizeConstraints(const std::vector<WindowDescriptor>&) override {}
    LayoutPlan renegotiate(const LayoutPlan& plan, const std::unordered_set<std::uint32_t>&,
                           const std::vector<WindowDescriptor>&) override {
        return plan;
    }
    std::optional<LayoutPlan> replannedAfterEvidence(const ProjectLayoutResult&, const LayoutPlan&,
                                                     const std::unordered_set<std::uint32_t>&) override {
        return std::nullopt;
    }

    std::vector<std::optional<ProjectLayoutResult>> script;
    std::vector<ProjectLayoutApplyRequest> requests;
    std::function<void()> onApply;
    std::vector<ProjectLayoutResult> recorded;
    std::unordered_map<std::uint32_t, WindowRecordID> primariesByDisplay;

private:
    ProjectStore& store_;
    Observable<std::optional<ProjectLayoutResult>> lastResult_;
    // Mutable because the const accessor hands out a reference that can be written through.
    mutable LayoutSizeConstraints sizeConstraints_;
};

}  // namespace quorvane::testing
