/*
 * Checks how the inspector's three logs turn recorded results into lines with a text, style, tone,
 * symbol and selectable flag. The tests build control, switch and observation records by hand,
 * pass them to the matching function and compare the lines by position. Control and switch logs
 * put the last record first, whereas the observation log keeps its order and puts issues after
 * events. Because positions matter, an added line in one entry shifts the indexes of those after
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/models/InspectorLogLines.h"

namespace quorvane {
namespace {

using Style = InspectorLogLineStyle;

// Builds a frame round-trip record whose step count the caller picks. The step code 0 is shown as
// "no error", and 12.34 ms is shown with one decimal as 12.3.
WindowControlResult controlResult(const std::string& title, bool succeeded, int steps) {
    WindowControlResult result;
    result.operation = WindowControlOperation::frameRoundTrip;
    result.applicationName = "XTerm";
    result.bundleIdentifier = "x11.XTerm";
    result.windowTitle = title;
    result.windowType = "Standard window";
    result.succeeded = succeeded;
    result.elapsedMilliseconds = 12.34;
    for (int i = 0; i < steps; ++i)
        result.steps.push_back({{}, "Write frame " + std::to_string(i), 0, "success", 1.5});
    return result;
}

TEST(InspectorLogLines, ControlLogShowsNewestFirstWithOutcomeSymbolAndSteps) {
    // The records are passed oldest first. "gone" takes two lines, its heading and its identifier,
    // and "old" takes those two plus one for each of its two steps, which makes six.
    const auto lines = controlLogLines({controlResult("old", true, 2), controlResult("gone", false, 0)});
    ASSERT_EQ(lines.size(), 6u);
    // The vanished window's failure: red, the cross, its identifier line and no steps.
    EXPECT_EQ(lines[0], (InspectorLogLine{"Failed · XTerm · gone · Frame round-trip · 12.3 ms", Style::label,
                                          InspectorTone::red, "xmark.circle.fill", true}));
    EXPECT_EQ(lines[1].text, "x11.XTerm · Standard window");
    EXPECT_EQ(lines[1].tone, InspectorTone::secondary);
    EXPECT_EQ(lines[2].text, "Passed · XTerm · old · Frame round-trip · 12.3 ms");
    EXPECT_EQ(lines[2].symbol, "checkmark.circle.fill");
    EXPECT_EQ(lines[2].tone, InspectorTone::green);
    EXPECT_EQ(lines[4].text, "Write frame 0: success, no error, 1.5 ms");
    EXPECT_EQ(lines[4].style, Style::caption);
    EXPECT_TRUE(controlLogLines({}).empty());
}

TEST(InspectorLogLines, SwitchLogMarksProblemsAndListsVisibilityAndFocus) {
    const auto text = [](const ProjectSwitchResult& result) {
        return "switch to " + result.targetProjectID.rawValue;
    };
    // This result has neither a restore nor a focus result, so it stands for a switch without
    // problems and ends in the note that no window needed focus.
    ProjectSwitchResult clean;
    clean.targetProjectID = ProjectID{"clean"};
    ProjectSwitchResult focusFailed = clean;
    focusFailed.targetProjectID = ProjectID{"focus"};
    focusFailed.focusResult = controlResult("editor", false, 1);
    ProjectSwitchResult restoreFailed = clean;
    restoreFailed.targetProjectID = ProjectID{"restore"};
    WindowVisibilityResult restore;
    restore.outcome = WindowVisibilityOutcome::failed;
    restore.applicationName = "Notes";
    restore.windowTitle = "Plan";
    // A nonzero code appears in brackets after its wording, here "failed (-25200)", and the
    // duration 2 is padded to "2.0 ms".
    restore.steps.push_back({{}, "Restore", -25200, "failed", 2});
    restoreFailed.restoreResult.results.push_back(restore);

    const auto lines = switchLogLines({clean, focusFailed, restoreFailed}, text);
    // Each line is cut at its first separator and gets its symbol appended, which keeps the
    // comparison to order and symbols. A line without a separator stays whole, because find
    // returns npos and substr then takes everything.
    std::vector<std::string> shown;
    for (const InspectorLogLine& line : lines)
        shown.push_back(line.text.substr(0, line.text.find(" · ")) +
                        (line.symbol.empty() ? "" : " " + line.symbol));
    // The lowercase "failed" is the restore outcome and the capitalised "Failed" the focus result.
    // Inside a switch the focus result has no symbol and no identifier line, unlike in the control
    // log. The focus note also follows the failed restore, since that switch has no focus result.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "switch to restore exclamationmark.triangle.fill", "failed",
                         "Restore: failed, failed (-25200), 2.0 ms", "No available window needed focus.",
                         "switch to focus exclamationmark.triangle.fill", "Failed",
                         "Write frame 0: success, no error, 1.5 ms", "switch to clean checkmark.circle.fill",
                         "No available window needed focus."}));
    EXPECT_EQ(lines[0].tone, InspectorTone::orange);
    EXPECT_EQ(lines[2].style, Style::caption2);
    EXPECT_EQ(lines[3].style, Style::note);
    EXPECT_EQ(lines[7].tone, InspectorTone::green);
    EXPECT_FALSE(switchHadProblem(clean));
    EXPECT_TRUE(switchHadProblem(focusFailed));
}

// The layout's share of a switch's failure count names each window it counts, by application and title,
// and what went wrong; a window the result has no name for is named by its record.
TEST(InspectorLogLines, SwitchLogNamesTheLayoutWindowsItCounts) {
    using Outcome = ProjectLayoutWindowResult::Outcome;
    // The parsed value is dereferenced at once, so the text must be a well-formed UUID.
    const auto record = [](const char* text) { return WindowRecordID{*Uuid::parse(text)}; };
    ProjectLayoutResult layout;
    // Applied, on its requested frame and absent from the geometry failures, this window is not
    // counted and gets no line.
    layout.windows.push_back({record("00000000-0000-0000-0000-000000000001"), Outcome::applied(),
                              std::nullopt, Rect(0, 0, 640, 800), Rect(0, 0, 640, 800)});
    layout.windows.push_back({record("00000000-0000-0000-0000-000000000002"), Outcome::failed(), std::nullopt,
                              Rect(640, 0, 640, 800), Rect(40, 40, 300, 200)});
    // The outcome alone says applied; it is the entry in geometryFailures below that makes this
    // window count as a failure.
    layout.windows.push_back({record("00000000-0000-0000-0000-000000000003"), Outcome::applied(),
                              std::nullopt, Rect(0, 400, 640, 400), Rect(0, 400, 600, 300)});
    // The observed 1366 by 741 exceeds the requested 683 by 369, and the movedInside value selects
    // the "Too large for its place" wording over the general failure text.
    layout.windows.push_back({record("00000000-0000-0000-0000-000000000004"), Outcome::failed(), std::nullopt,
                              Rect(683, 0, 683, 369), Rect(0, 0, 1366, 741),
                              OversizedWindowOutcome::movedInside});
    layout.geometryFailures.insert(record("00000000-0000-0000-0000-000000000003"));
    layout.geometryFailures.insert(record("00000000-0000-0000-0000-000000000004"));
    // Names are stored already joined as application and title. Record 3 gets none on purpose, so
    // its line has to fall back to the record identifier.
    layout.windowNames.emplace(record("00000000-0000-0000-0000-000000000002"), "XTerm · notes");
    layout.windowNames.emplace(record("00000000-0000-0000-0000-000000000004"),
                               "Widget Factory · Widget Factory");
    ProjectSwitchResult result;
    result.layoutResult = layout;
    // The window too large for its place is one failure, though it also fails the plan's geometry.
    ASSERT_EQ(result.windowFailureCount(), 3);

    const auto lines =
        switchLogLines({result}, [](const ProjectSwitchResult&) { return std::string("switch"); });
    // One switch heading, two lines for each of the three counted windows and the closing focus
    // note make eight.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], (InspectorLogLine{
                            "Layout · XTerm · notes · Frame failed verification or was refused. Reapply to "
                            "retry.",
                            Style::caption,
                            InspectorTone::orange,
                            {},
                            true}));
    EXPECT_EQ(lines[2].text.substr(0, 10), "Requested:");
    EXPECT_NE(lines[2].text.find(" · Observed: "), std::string::npos);
    EXPECT_EQ(lines[2].style, Style::caption2);
    EXPECT_EQ(lines[3].text,
              "Layout · Record 00000000-0000-0000-0000-000000000003 · Frame failed the layout’s "
              "geometric verification. Reapply to retry.");
    EXPECT_EQ(
        lines[5].text,
        "Layout · Widget Factory · Widget Factory · Too large for its place: the app kept a larger size "
        "than its tile, so the window was moved inside the display’s work area.");
    EXPECT_EQ(lines[7].text, "No available window needed focus.");
}

TEST(InspectorLogLines, ObservationLogListsEventsThenIssuesInOrange) {
    WindowObservationEvent event;
    event.kind = WindowObservationEventKind::applicationLaunched;
    event.applicationName = "XTerm";
    event.processIdentifier = 42;
    WindowObservationIssue issue;
    issue.applicationName = "XTerm";
    issue.bundleIdentifier = "x11.XTerm";
    issue.windowType = "Standard window";
    issue.operation = "AXWindows";
    issue.message = "no value";
    // The same event is passed twice and both copies are listed, so repeated events are not
    // merged.
    const auto lines = observationLogLines({event, event}, {issue});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, event.description());
    EXPECT_EQ(lines[0].tone, InspectorTone::primary);
    EXPECT_EQ(lines[2],
              (InspectorLogLine{issue.description(), Style::caption, InspectorTone::orange, {}, true}));
    // Issues are listed even when there are no events at all.
    EXPECT_EQ(observationLogLines({}, {issue}).size(), 1u);
}

TEST(InspectorLogLines, FramesOfTheThreeLogs) {
    EXPECT_STREQ(inspectorLogFrame(InspectorLog::observation).clearTitle, "Clear events");
    EXPECT_EQ(inspectorLogFrame(InspectorLog::projectSwitches).maximumHeight, 220);
    EXPECT_EQ(inspectorLogFrame(InspectorLog::controlOperations).maximumHeight, 180);
    EXPECT_EQ(inspectorLogFrame(InspectorLog::observation).entrySpacing, 6);
}

}  // namespace
}  // namespace quorvane
