#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/models/InspectorTone.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowObservationTypes.h"
#include "workspace/ProjectSwitchResult.h"

// The bodies of the inspector's logs as lines of text: each entry of a log becomes one or more lines, every
// line selectable on its own, newest entry first.
namespace quorvane {

// How a line is set: an entry's labelled first line (symbol and text), a monospaced caption line, a
// monospaced caption-2 line, or a plain caption note.
enum class InspectorLogLineStyle { label, caption, caption2, note };

struct InspectorLogLine {
    std::string text;
    InspectorLogLineStyle style = InspectorLogLineStyle::caption;
    InspectorTone tone = InspectorTone::primary;
    // A label's symbol; empty for the other styles.
    std::string symbol;
    // The line opens an entry (the entries' spacing goes above it).
    bool startsEntry = false;

    friend bool operator==(const InspectorLogLine&, const InspectorLogLine&) = default;
};

// The three logs and what frames each body.
enum class InspectorLog { controlOperations, projectSwitches, observation };

struct InspectorLogFrame {
    const char* caption;
    const char* clearTitle;
    int maximumHeight;
    int entrySpacing;
};

InspectorLogFrame inspectorLogFrame(InspectorLog log);

// Control results as the controller keeps them (oldest first).
std::vector<InspectorLogLine> controlLogLines(const std::vector<WindowControlResult>& results);

// Switch results as the controller keeps them (oldest first); `switchText` is the switch's one-line sentence.
std::vector<InspectorLogLine> switchLogLines(
    const std::vector<ProjectSwitchResult>& results,
    const std::function<std::string(const ProjectSwitchResult&)>& switchText);
// A switch had a problem: window or layout failures, or a focus that failed.
bool switchHadProblem(const ProjectSwitchResult& result);

// Events newest first, then the issues as recorded.
std::vector<InspectorLogLine> observationLogLines(const std::vector<WindowObservationEvent>& events,
                                                  const std::vector<WindowObservationIssue>& issues);

}  // namespace quorvane
