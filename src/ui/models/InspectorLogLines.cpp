#include "ui/models/InspectorLogLines.h"

#include "layout/LayoutOutcomeText.h"
#include "ui/models/DiagnosticNumberText.h"

namespace quorvane {
namespace {

using LogLineStyle = InspectorLogLineStyle;

void appendSteps(std::vector<InspectorLogLine>& lines, const std::vector<WindowControlStep>& steps,
                 LogLineStyle style, InspectorTone tone) {
    for (const WindowControlStep& step : steps) lines.push_back({summary(step), style, tone, {}, false});
}

// The windows a switch's layout counts as problems, each with what went wrong and where it ended.
void appendLayoutProblems(std::vector<InspectorLogLine>& lines, const ProjectLayoutResult& layout) {
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    for (const ProjectLayoutWindowResult& window : layout.windows) {
        const bool placedElsewhere = layout.geometryFailures.contains(window.recordID);
        if (window.outcome.kind != Kind::stale && window.outcome.kind != Kind::failed && !placedElsewhere)
            continue;
        const std::string what = problemMessage(window, placedElsewhere);
        const auto name = layout.windowNames.find(window.recordID);
        const std::string who = name != layout.windowNames.end()
                                    ? name->second
                                    : "Record " + window.recordID.rawValue.uuidString();
        lines.push_back(
            {"Layout · " + who + " · " + what, LogLineStyle::caption, InspectorTone::orange, {}, true});
        if (window.requestedFrame)
            lines.push_back({"Requested: " + diagnosticFrameText(*window.requestedFrame) + " · Observed: " +
                                 (window.observedFrame ? diagnosticFrameText(*window.observedFrame)
                                                       : std::string("unavailable")),
                             LogLineStyle::caption2,
                             InspectorTone::secondary,
                             {},
                             false});
    }
}

}  // namespace

InspectorLogFrame inspectorLogFrame(InspectorLog log) {
    switch (log) {
        case InspectorLog::controlOperations:
            return {
                "Each line includes the window manager’s status and call duration. Results are kept for the "
                "last 500 operations.",
                "Clear", 180, 12};
        case InspectorLog::projectSwitches:
            return {
                "Each switch keeps visibility, layout, and focus outcomes. See Layout operations for "
                "detailed frame results.",
                "Clear", 220, 12};
        case InspectorLog::observation:
            return {"The log keeps the last 500 application, window, and fallback events.", "Clear events",
                    180, 6};
    }
    return {"", "", 0, 0};
}

std::vector<InspectorLogLine> controlLogLines(const std::vector<WindowControlResult>& results) {
    std::size_t count = 0;
    for (const WindowControlResult& result : results) count += 2 + result.steps.size();
    std::vector<InspectorLogLine> lines;
    lines.reserve(count);
    for (auto result = results.rbegin(); result != results.rend(); ++result) {
        lines.push_back({summary(*result), LogLineStyle::label,
                         result->succeeded ? InspectorTone::green : InspectorTone::red,
                         result->succeeded ? "checkmark.circle.fill" : "xmark.circle.fill", true});
        lines.push_back({result->bundleIdentifier + " · " + result->windowType,
                         LogLineStyle::caption,
                         InspectorTone::secondary,
                         {},
                         false});
        appendSteps(lines, result->steps, LogLineStyle::caption, InspectorTone::primary);
    }
    return lines;
}

bool switchHadProblem(const ProjectSwitchResult& result) {
    return result.windowFailureCount() != 0 || (result.focusResult && !result.focusResult->succeeded);
}

std::vector<InspectorLogLine> switchLogLines(
    const std::vector<ProjectSwitchResult>& results,
    const std::function<std::string(const ProjectSwitchResult&)>& switchText) {
    std::vector<InspectorLogLine> lines;
    for (auto result = results.rbegin(); result != results.rend(); ++result) {
        const bool problem = switchHadProblem(*result);
        lines.push_back({switchText(*result), LogLineStyle::label,
                         problem ? InspectorTone::orange : InspectorTone::green,
                         problem ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", true});
        for (const WindowVisibilityBatchResult* batch : {&result->minimizeResult, &result->restoreResult})
            for (const WindowVisibilityResult& visibility : batch->results) {
                lines.push_back(
                    {summary(visibility), LogLineStyle::caption, InspectorTone::primary, {}, false});
                for (const WindowVisibilityStep& step : visibility.steps)
                    lines.push_back(
                        {summary(step), LogLineStyle::caption2, InspectorTone::secondary, {}, false});
            }
        if (result->layoutResult) appendLayoutProblems(lines, *result->layoutResult);
        if (!result->focusResult) {
            lines.push_back({"No available window needed focus.",
                             LogLineStyle::note,
                             InspectorTone::secondary,
                             {},
                             false});
            continue;
        }
        lines.push_back(
            {summary(*result->focusResult), LogLineStyle::caption, InspectorTone::primary, {}, false});
        appendSteps(lines, result->focusResult->steps, LogLineStyle::caption2, InspectorTone::secondary);
    }
    return lines;
}

std::vector<InspectorLogLine> observationLogLines(const std::vector<WindowObservationEvent>& events,
                                                  const std::vector<WindowObservationIssue>& issues) {
    std::vector<InspectorLogLine> lines;
    lines.reserve(events.size() + issues.size());
    for (const WindowObservationEvent& event : events)
        lines.push_back({event.description(), LogLineStyle::caption, InspectorTone::primary, {}, true});
    for (const WindowObservationIssue& issue : issues)
        lines.push_back({issue.description(), LogLineStyle::caption, InspectorTone::orange, {}, true});
    return lines;
}

}  // namespace quorvane
