/*
 * Checks how a window is minimised and restored on a simulated desktop, where a simulated clock
 * and sleeper supply the time. A request goes through validation of the retained element, a read
 * of the current state, a writability check, the write and then verification reads, and the result
 * lists these as named steps. The tests judge a request by those steps, by the desktop's record of
 * accessibility calls and by the log. The last test needs no desktop: it builds results directly
 * and checks their text and the failure count.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "platform/AccessibilityNames.h"
#include "windows/WindowVisibilityService.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Outcome = WindowVisibilityOutcome;
using Names = std::vector<std::string>;

class VisibilityService : public testing::WindowControlFixture {
protected:
    // The descriptor is taken before the service runs, so a script that fires during the call
    // changes the window behind an already captured description. A null `with` selects the
    // fixture's own service; a test passes another to vary its timing.
    WindowVisibilityResult minimize(const AccessibilityElement& window,
                                    WindowVisibilityService* with = nullptr) {
        const WindowDescriptor descriptor = describe(window);
        WindowVisibilityService& used = with ? *with : service_;
        return offMain([&] { return used.minimize(descriptor, cancellation, nullptr, &request); });
    }
    // No lease is handed over here, unlike in minimize, so a restore has no admission to lose.
    WindowVisibilityResult restore(const AccessibilityElement& window) {
        const WindowDescriptor descriptor = describe(window);
        return offMain([&] { return service_.restore(descriptor); });
    }
    static Names stepNames(const WindowVisibilityResult& result) {
        Names all;
        for (const auto& step : result.steps) all.push_back(step.name);
        return all;
    }
    // The matcher names no element and therefore covers the minimised attribute of any window; a
    // test that counts calls for one window sets `element` itself.
    static SimCallMatcher minimizedCalls(SimCallKind kind) {
        return {.kind = kind, .name = std::string(ax::attribute::minimized)};
    }

    SystemWindowVisibilityAccessibilityClient client{desktop.accessibility()};
    // Reads are 80 ms apart and verification lasts 0.6 s. The client is declared first because
    // members are constructed in declaration order and the service is built from it.
    WindowVisibilityService service_{client, 0.08, 0.6, {&clock, &sleeper, &uuids}};
    // Both leases start out valid, so a minimise is admitted until a test invalidates one of them.
    GeometryWriteLease cancellation;
    GeometryWriteLease request;
};

// The one wait of 80 ms comes before the first verification read, which already sees the change.
// The elapsed time is therefore 80 ms and not zero, even though the simulated window obeys at
// once. The wait step is listed after the read because it reports how many reads were made.
TEST_F(VisibilityService, AMinimiseVerifiedAtTheFirstReadChangesTheWindow) {
    const AccessibilityElement window = addWindow({.title = "Plan"});
    const WindowVisibilityResult result = minimize(window);
    EXPECT_EQ(result.outcome, Outcome::changed);
    EXPECT_EQ(stepNames(result), (Names{"Validate retained window", "Read initial minimised state",
                                        "Check minimised state is writable", "Write minimised state true",
                                        "Verify minimised state", "Wait for minimised state change"}));
    EXPECT_EQ(result.steps[0].message, "retained window identity matches");
    EXPECT_EQ(result.steps[3].message, "minimize write accepted");
    EXPECT_EQ(result.steps[5].message, "1 read at 80 ms intervals");
    EXPECT_EQ(result.initialMinimizedState, false);
    EXPECT_EQ(result.finalMinimizedState, true);
    EXPECT_TRUE(result.writeAttempted);
    EXPECT_NEAR(result.elapsedMilliseconds, 80, 0.01);
    EXPECT_TRUE(desktop.window(window)->minimized);
    // The window has the title "Plan", yet the log line identifies it by application and kind of
    // window without the title.
    EXPECT_EQ(logLines("windowing").back(),
              "Minimize for Editor normal window finished as changed in 80.0 ms");
}

// Reads fall at 80, 160 and so on up to 640 ms after the write. The one at 560 ms is still inside
// the 600 ms limit, so another interval follows, and the read at 640 ms is the eighth and last.
// The window changes at 1000 ms, so every read sees false.
TEST_F(VisibilityService, AnApplicationThatMinimisesAfterOneSecondIsReadEightTimesAndFails) {
    const AccessibilityElement window = addWindow({.behaviour = {.minimizeDelay = 1s}});
    const WindowVisibilityResult result = minimize(window);
    EXPECT_EQ(result.outcome, Outcome::failed);
    Names expected{"Validate retained window", "Read initial minimised state",
                   "Check minimised state is writable", "Write minimised state true"};
    for (int read = 0; read < 8; ++read) expected.push_back("Verify minimised state");
    expected.push_back("Wait for minimised state change");
    expected.push_back("Compare minimised state with request");
    EXPECT_EQ(stepNames(result), expected);
    EXPECT_EQ(result.steps[12].message, "8 reads at 80 ms intervals");
    EXPECT_EQ(result.steps[13].message, "observed false, expected true");
    // The comparison failed on values that were read successfully, so there is no accessibility
    // error to report.
    EXPECT_EQ(result.steps[13].axErrorCode, std::nullopt);
    EXPECT_EQ(result.finalMinimizedState, false);
    EXPECT_TRUE(result.writeAttempted);
}

// The verification time (0.6 s from the write) is a deadline on the clock: reads of a slow window system take
// their time out of it, and a date set back or forward during it (a clock corrected by the network) neither
// lengthens nor cuts it. No read starts later than one interval after it.
struct VerificationTime {
    const char* name;
    Duration minimizeDelay;
    Duration readLatency;
    Duration dateChange;  // at the first verification read
    Outcome outcome;
    // Counts verification reads only; the read of the initial state comes on top.
    std::size_t reads;
};

TEST_F(VisibilityService, TheVerificationTimeIsADeadlineThatSlowReadsAndDateChangesDoNotMove) {
    // With reads of 250 ms, the first runs from 80 to 330 ms after the write and the second from
    // 410 to 660 ms, which is past 600 ms, so there are two. In the last case the window changes
    // at 300 ms and the fourth read, at 320 ms, sees it. A deadline kept on the date would already
    // have expired at the first read there, and would have lasted about 10 s longer in the case
    // before.
    const std::vector<VerificationTime> cases{
        {"prompt reads", 10s, 0ms, 0s, Outcome::failed, 8},
        {"reads of 250 ms", 10s, 250ms, 0s, Outcome::failed, 2},
        {"the date set back 10 s", 10s, 0ms, -10s, Outcome::failed, 8},
        {"the date set forward an hour", 300ms, 0ms, 1h, Outcome::changed, 4},
    };
    for (const VerificationTime& example : cases) {
        SCOPED_TRACE(example.name);
        desktop.clearScripts();
        const AccessibilityElement window =
            addWindow({.behaviour = {.minimizeDelay = example.minimizeDelay}});
        SimCallMatcher reads = minimizedCalls(SimCallKind::copyAttribute);
        // Matching by element keeps reads of the other cases' windows out of the script and the
        // count.
        reads.element = window;
        if (example.readLatency > 0ms) desktop.slowCalls(reads, example.readLatency, sleeper);
        const Duration change = example.dateChange;
        // The 2 selects the second matching read, which is the first after the write, so the date
        // moves while the deadline is running.
        desktop.onCall(
            reads, [this, change] { clock.setWallNow(clock.wallNow() + change); }, 2);
        const WindowVisibilityResult result = minimize(window);
        EXPECT_EQ(result.outcome, example.outcome);
        const std::vector<SimCallRecord> calls = desktop.calls(reads);
        ASSERT_EQ(calls.size(), example.reads + 1) << "the first read is the initial state's";
        SimCallMatcher write = minimizedCalls(SimCallKind::setAttribute);
        write.element = window;
        const UptimeInstant written = desktop.calls(write).at(0).at;
        // 680 ms is the 600 ms limit plus one interval of 80 ms.
        EXPECT_LE(calls.back().at - written, 680ms);
        // A call is stamped when it starts, so the time left after the last stamp is exactly that
        // read's own latency.
        EXPECT_EQ(clock.uptime() - calls.back().at, example.readLatency)
            << "nothing waits after the last read";
    }
}

struct EarlyEnd {
    const char* name;
    std::function<void(SimDesktop&, const AccessibilityElement&)> script;
    Outcome outcome;
    std::size_t steps;
    std::optional<bool> initial;
    // Empty when no state could be established after the write or at the start. The name is legal
    // because `final` is a keyword only in certain positions.
    std::optional<bool> final;
    // True as soon as the write is sent, even if it returns an error.
    bool writeAttempted;
    std::string lastMessage;
};

TEST_F(VisibilityService, EachEarlyEndHasItsStepsStatesAndMessage) {
    // The step count shows where a request stopped: two for the initial read, three for the
    // writability check, four for the write. A request that stops before writing reports its
    // initial state as the final one too, while a failed write leaves the final state unknown.
    const std::vector<EarlyEnd> cases{
        {"already minimised", [](SimDesktop& d, const AccessibilityElement& w) { d.setMinimized(w, true); },
         Outcome::alreadySatisfied, 2, true, true, false, "minimized"},
        {"not a boolean",
         [](SimDesktop& d, const AccessibilityElement&) {
             // A number is rejected even though 1.0 could pass for true, so the initial state
             // stays empty.
             d.answerReads(minimizedCalls(SimCallKind::copyAttribute), AttributeRead::of(1.0));
         },
         Outcome::failed, 2, std::nullopt, std::nullopt, false, "window property had an unexpected type"},
        {"not settable",
         [](SimDesktop& d, const AccessibilityElement& w) {
             d.configureWindow(w, [](SimWindow& s) { s.minimizedSettable = false; });
         },
         Outcome::failed, 3, false, false, false, "not writable"},
        {"write times out",
         [](SimDesktop& d, const AccessibilityElement&) {
             d.failCalls(minimizedCalls(SimCallKind::setAttribute), AXError::cannotComplete);
         },
         Outcome::failed, 4, false, std::nullopt, true, "timed out"},
        {"closes during verification",
         [](SimDesktop& d, const AccessibilityElement& w) {
             d.configureWindow(w, [](SimWindow& s) { s.behaviour.minimizeDelay = 10s; });
             // The third read is the second verification read. Losing the window does not cut
             // verification short: four steps, eight reads and the wait step make 13. With no
             // final state there is nothing to compare, so the comparison step is absent.
             d.onCall(
                 minimizedCalls(SimCallKind::copyAttribute), [&d, w] { d.destroyWindow(w); }, 3);
         },
         Outcome::failed, 13, false, std::nullopt, true, "8 reads at 80 ms intervals"},
    };
    for (const EarlyEnd& example : cases) {
        SCOPED_TRACE(example.name);
        desktop.clearScripts();
        const AccessibilityElement window = addWindow();
        example.script(desktop, window);
        const WindowVisibilityResult result = minimize(window);
        EXPECT_EQ(result.outcome, example.outcome);
        EXPECT_EQ(result.steps.size(), example.steps);
        EXPECT_EQ(result.initialMinimizedState, example.initial);
        EXPECT_EQ(result.finalMinimizedState, example.final);
        EXPECT_EQ(result.writeAttempted, example.writeAttempted);
        // EXPECT_EQ lets the test continue after a wrong step count, so back() needs this guard
        // against an empty list.
        if (!result.steps.empty()) {
            EXPECT_EQ(result.steps.back().message, example.lastMessage);
        }
    }
}

// The descriptor keeps the first window's identity but carries the second window's element.
// Validation ends the request after one step, before any state is read or written.
TEST_F(VisibilityService, ARetainedElementOfAnotherProcessFailsAfterValidation) {
    const AccessibilityElement window = addWindow();
    const AccessibilityElement other = addWindow();
    WindowDescriptor descriptor = describe(window);
    descriptor.accessibilityElement = {other};
    const WindowVisibilityResult result = offMain([&] { return service_.restore(descriptor); });
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].message, "retained window identity no longer matches");
    // The code is 0 and not absent: the element could be queried without an error, and it was the
    // answer that did not match.
    EXPECT_EQ(result.steps[0].axErrorCode, 0);
    EXPECT_EQ(result.outcome, Outcome::failed);
}

// An interval of zero turns polling off although 0.6 s of verification time is configured. Four
// steps up to the write, one read and the comparison make six, and the sleeper is never used.
TEST_F(VisibilityService, WithoutASettleDelayThereIsOneVerificationReadAndNoWaitStep) {
    const AccessibilityElement window = addWindow({.behaviour = {.minimizeDelay = 1s}});
    WindowVisibilityService immediate{client, 0, 0.6, {&clock, &sleeper, &uuids}};
    const WindowVisibilityResult result = minimize(window, &immediate);
    EXPECT_EQ(result.steps.size(), 6u);
    EXPECT_EQ(result.steps[4].name, "Verify minimised state");
    EXPECT_EQ(result.steps[5].name, "Compare minimised state with request");
    EXPECT_EQ(sleeper.sleepCount(), 0u);
}

TEST_F(VisibilityService, AdmissionLostDuringTheWritabilityCheckLeavesTheWindowAlone) {
    const AccessibilityElement window = addWindow();
    // The lease is withdrawn inside the last call before the write, so this passes only if
    // admission is tested again between the writability check and the write.
    desktop.onCall(minimizedCalls(SimCallKind::isAttributeSettable), [this] { request.invalidate(); });
    const std::size_t linesBefore = logLines("windowing").size();
    const WindowVisibilityResult result = minimize(window);
    // The admission result replaces the steps gathered so far instead of adding to them.
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].name, "Check window command admission");
    EXPECT_EQ(result.steps[0].message, "Window management changed before this window could be hidden.");
    EXPECT_EQ(result.operation, WindowVisibilityOperation::minimize);
    EXPECT_FALSE(desktop.window(window)->minimized);
    EXPECT_TRUE(desktop.calls(minimizedCalls(SimCallKind::setAttribute)).empty());
    // The three steps before the withdrawal were logged; no summary line follows.
    EXPECT_EQ(logLines("windowing").size(), linesBefore + 3);
}

TEST_F(VisibilityService, ARestoreNeverConsultsAdmission) {
    const AccessibilityElement window = addWindow({.minimized = true});
    cancellation.invalidate();
    const WindowVisibilityResult result = restore(window);
    EXPECT_EQ(result.outcome, Outcome::changed);
    EXPECT_EQ(result.steps[3].name, "Write minimised state false");
    EXPECT_EQ(result.steps[3].message, "restore write accepted");
    EXPECT_FALSE(desktop.window(window)->minimized);
}

// Builders for requests that were never attempted give one explanatory step, and the operation
// follows from the reason: lack of ownership concerns a restore, lack of assignment a minimise.
TEST(WindowVisibilityRecords, SummariesFailureCountAndUnattemptedBuilders) {
    SimUuidGenerator uuids;
    WindowDescriptor window;
    window.applicationName = "Notes";
    window.title = "Plan";
    WindowVisibilityResult result = WindowVisibilityResult::ownershipSkip(window, WallTime{5}, uuids);
    EXPECT_EQ(result.operation, WindowVisibilityOperation::restore);
    EXPECT_EQ(result.outcome, Outcome::skippedNotOwned);
    EXPECT_EQ(result.windowType, "");
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(
        summary(result.steps[0]),
        "Check Quorvane ownership: skipped because Quorvane does not own this window's minimized state, no "
        "error, 0.0 ms");
    // The skipped result is turned into a completed one to check the summary; 312.44 ms is shown
    // with one decimal as 312.4.
    result.outcome = Outcome::changed;
    result.elapsedMilliseconds = 312.44;
    EXPECT_EQ(summary(result), "changed · Notes · Plan · Restore · 312.4 ms");

    const auto skip = WindowVisibilityResult::assignmentSkip(window, WallTime{5}, uuids);
    EXPECT_EQ(skip.operation, WindowVisibilityOperation::minimize);
    EXPECT_EQ(skip.outcome, Outcome::skippedUnassigned);
    EXPECT_EQ(skip.steps[0].message, "skipped because this window is unassigned");

    WindowVisibilityBatchResult batch;
    EXPECT_EQ(batch.failureCount(), 0);
    // One changed, one skipped and one refused admission: only the refusal counts as a failure.
    batch.results = {result, skip, WindowVisibilityResult::admissionFailure(window, WallTime{5}, uuids)};
    EXPECT_EQ(batch.failureCount(), 1);
}

}  // namespace
}  // namespace quorvane
