/*
 * Checks the texts and fields that describe a window command: summaries of results and steps,
 * operations read back from their names, and the result built for a request that was not
 * attempted. Numbers are formatted in ICU's default locale, which is shared by the whole process,
 * so the tests that compare them set it through a scoped guard.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <optional>
#include <string>

#include "WindowTestSupport.h"
#include "windows/WindowControlResult.h"

namespace quorvane {
namespace {

// Sets ICU's default locale for one test and puts the previous one back.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : previous_(icu::Locale::getDefault()) {
        // ICU calls do nothing when the status passed in already holds a failure, so it has to
        // start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

private:
    icu::Locale previous_;
};

// Counts as failed because `succeeded` keeps its default.
WindowControlResult failedRestore(double milliseconds) {
    WindowControlResult result;
    result.operation = WindowControlOperation::restoreFrame;
    result.applicationName = "Preview";
    result.windowTitle = "Untitled";
    result.elapsedMilliseconds = milliseconds;
    return result;
}

TEST(WindowControlEvidence, ResultSummaryFormatsMillisecondsInTheCurrentLocale) {
    {
        ScopedLocale english("en_US");
        // One decimal is kept, so 412.66 becomes 412.7 and 0.04 becomes 0.0; larger values also
        // get the locale's grouping, as in 1,234.6.
        EXPECT_EQ(summary(failedRestore(412.66)), "Failed · Preview · Untitled · Restore frame · 412.7 ms");
        EXPECT_EQ(summary(failedRestore(0.04)), "Failed · Preview · Untitled · Restore frame · 0.0 ms");
        WindowControlResult passed = failedRestore(1234.56);
        passed.succeeded = true;
        passed.operation = WindowControlOperation::focus;
        EXPECT_EQ(summary(passed), "Passed · Preview · Untitled · Focus · 1,234.6 ms");
    }
    // The English guard has ended with its block, so this one saves the locale that was there
    // before the test.
    ScopedLocale german("de_DE");
    EXPECT_EQ(summary(failedRestore(412.66)), "Failed · Preview · Untitled · Restore frame · 412,7 ms");
}

TEST(WindowControlEvidence, StepSummaryNamesTheCodeOrItsAbsence) {
    ScopedLocale english("en_US");
    // Code 0 and a missing code both read "no error"; another code appears as its text with the
    // number in brackets.
    EXPECT_EQ(summary(WindowControlStep{{}, "Restore saved size", 0, "success", 3.14}),
              "Restore saved size: success, no error, 3.1 ms");
    EXPECT_EQ(summary(WindowControlStep{{}, "Restore saved size", -25204, "timed out", 0}),
              "Restore saved size: timed out, timed out (-25204), 0.0 ms");
    EXPECT_EQ(summary(WindowControlStep{
                  {}, "Wait after saved size", std::nullopt, "one-shot 300 ms settle delay", 300}),
              "Wait after saved size: one-shot 300 ms settle delay, no error, 300.0 ms");
}

TEST(WindowControlEvidence, OperationsParseOnlyTheirExactTexts) {
    EXPECT_EQ(enumFromRawValue<WindowControlOperation>("Restore frame"),
              WindowControlOperation::restoreFrame);
    EXPECT_EQ(enumFromRawValue<WindowControlOperation>("Frame round-trip"),
              WindowControlOperation::frameRoundTrip);
    // Neither letter case nor a trailing space is forgiven.
    EXPECT_EQ(enumFromRawValue<WindowControlOperation>("focus"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<WindowControlOperation>("Restore frame "), std::nullopt);
}

TEST(WindowControlEvidence, UnattemptedResultKeepsTheWindowTypeAsGivenAndTheOperationOfTheRequest) {
    WindowFrameRequest request;
    request.window = makeWindow(42, 7);
    request.window.role.reset();
    request.window.subrole.reset();
    request.frame = {0, 0, 100, 100};
    const WindowControlResult frame = unattemptedResult(request, WallTime{10}, Uuid{});
    EXPECT_EQ(frame.operation, WindowControlOperation::restoreFrame);
    EXPECT_EQ(frame.windowTitle, "Untitled");
    // Without role and subrole the type stays empty here, whereas observedWindowType() answers
    // "Unknown".
    EXPECT_EQ(frame.windowType, "");
    EXPECT_FALSE(frame.succeeded);
    EXPECT_EQ(frame.elapsedMilliseconds, 0);
    EXPECT_TRUE(frame.steps.empty());
    EXPECT_EQ(frame.frameWriteEvidence, std::nullopt);
    // The time is the one passed in, not a clock reading.
    EXPECT_EQ(frame.completedAt, WallTime{10});

    // This flag alone turns the operation from a frame restore into a position restore.
    request.positionOnly = true;
    request.window.title = "/home/me/secret.txt";
    const WindowControlResult position = unattemptedResult(request, WallTime{10}, Uuid{});
    EXPECT_EQ(position.operation, WindowControlOperation::restorePosition);
    // A title that is a file path is replaced by a fixed text, so the path does not enter the
    // record.
    EXPECT_EQ(position.windowTitle, "Window title hidden for privacy");
}

}  // namespace
}  // namespace quorvane
