#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/CrashReportCenter.h"
#include "app/LastFatalReason.h"
#include "model/UnicodeText.h"
#include "platform/JsonValue.h"
#include "platform/sim/SimCrashReportSource.h"
#include "platform/sim/SimUserDefaults.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

using Json = nlohmann::json;

constexpr double kAcknowledged = 1'800'000'000;  // seconds since 1970
const CrashReportBuild kBuild{"com.ulvek.quorvane", "1.2", "42"};

WallTime at(double unixSeconds) {
    return WallTime{unixSeconds - WallTime::unixOffsetSeconds};
}

Json header() {
    return {{"bug_type", "309"},
            {"bundleID", "com.ulvek.quorvane"},
            {"app_version", "1.2"},
            {"build_version", "42"},
            {"os_version", "Linux 6.1"}};
}

Json body() {
    return {{"cpuType", "X86-64"}, {"exception", {{"type", "SIGSEGV"}}}};
}

// A report from merge patches of the default header and body (a null member removes that member).
std::string report(const Json& headerPatch = Json::object(), const Json& bodyPatch = Json::object()) {
    Json h = header();
    if (!headerPatch.is_null()) h.merge_patch(headerPatch);  // `{}` as an argument is null
    Json b = body();
    if (!bodyPatch.is_null()) b.merge_patch(bodyPatch);
    return h.dump() + "\n" + b.dump();
}

constexpr std::string_view kFirstLines =
    "Quorvane quit unexpectedly.\nQuorvane 1.2 (42) \u00B7 Linux 6.1 \u00B7 X86-64";

TEST(CrashSummaryText, FollowsTheReportFormat) {
    const Json images = Json::array({{{"name", "libc.so.6"}}, {{"name", "/home/bob/bin/quorvane"}}});
    const Json frames = Json::array({
        {{"imageIndex", 0}, {"symbol", "raise"}, {"symbolLocation", 12}},
        {{"imageIndex", 1}, {"imageOffset", 4096}},
        {{"imageIndex", 5}, {"symbol", "main"}},
        {{"imageIndex", "0"}},
        "not a frame",
    });
    const Json twoThreads =
        Json::array({{{"frames", Json::array()}}, {{"triggered", true}, {"frames", frames}}});
    const std::string longNote(300, 'n');
    const struct {
        const char* name;
        std::string report;
        std::optional<std::string> reason;
        std::optional<std::string> expected;  // none: no summary
    } cases[] = {
        {"plain", report(), std::nullopt, std::string(kFirstLines) + "\nException: SIGSEGV"},
        {"signal, termination and reason",
         report({}, {{"exception", {{"type", "EXC_CRASH"}, {"signal", "SIGABRT"}}},
                     {"termination", {{"indicator", "Abort trap: 6"}}}}),
         "Workspace invariant: two active projects",
         std::string(kFirstLines) +
             "\nException: EXC_CRASH (SIGABRT)\nTermination: Abort trap: 6\nReason: Workspace invariant: two "
             "active projects"},
        {"no version, no build, no os, no cpu",
         report({{"app_version", ""}, {"os_version", nullptr}},
                {{"cpuType", nullptr}, {"exception", nullptr}}),
         std::nullopt, "Quorvane quit unexpectedly.\nQuorvane unknown"},
        {"empty build", report({{"build_version", ""}}, {{"exception", nullptr}}), std::nullopt,
         "Quorvane quit unexpectedly.\nQuorvane 1.2 \u00B7 Linux 6.1 \u00B7 X86-64"},
        {"values of the wrong type count as absent",
         report({{"os_version", 6}}, {{"cpuType", 1}, {"exception", {{"type", 11}}}, {"termination", "x"}}),
         std::nullopt, "Quorvane quit unexpectedly.\nQuorvane 1.2 (42)"},
        {"first two notes, each cut to 240 characters before redaction",
         report({},
                {{"exception", nullptr},
                 {"asi", {{"a", {longNote, "/home/alice/notes.txt", "third"}}, {"b", 7}, {"c", {1, "x"}}}}}),
         std::nullopt, std::string(kFirstLines) + "\nNote: " + std::string(240, 'n') + "\nNote: ~/notes.txt"},
        {"the triggered thread, frame by frame",
         report({}, {{"exception", nullptr}, {"threads", twoThreads}, {"usedImages", images}}), std::nullopt,
         std::string(kFirstLines) + "\nCrashed thread:\n0 libc.so.6 raise + 12\n1 ~/bin/quorvane + 0x1000\n2 "
                                    "? main + 0\n3 ? + 0x0\n4 ? + "
                                    "0x0"},
        {"no faulting thread and none triggered: thread 0",
         report({}, {{"exception", nullptr},
                     {"threads", {{{"frames", frames}}, {{"frames", Json::array()}}}},
                     {"usedImages", images}}),
         std::nullopt,
         std::string(kFirstLines) + "\nCrashed thread:\n0 libc.so.6 raise + 12\n1 ~/bin/quorvane + 0x1000\n2 "
                                    "? main + 0\n3 ? + 0x0\n4 ? + "
                                    "0x0"},
        {"faulting thread -1",
         report({}, {{"exception", nullptr}, {"faultingThread", -1}, {"threads", twoThreads}}), std::nullopt,
         std::string(kFirstLines)},
        {"faulting thread past the end",
         report({}, {{"exception", nullptr}, {"faultingThread", 2}, {"threads", twoThreads}}), std::nullopt,
         std::string(kFirstLines)},
        {"faulting thread with empty frames",
         report({}, {{"exception", nullptr}, {"faultingThread", 0}, {"threads", twoThreads}}), std::nullopt,
         std::string(kFirstLines) + "\nCrashed thread:"},
        {"home folders redacted on every line",
         report({{"os_version", "/home/eve/os"}},
                {{"cpuType", "/var/lib/carol/cpu"}, {"exception", nullptr}}),
         "at /home/alice's /var/lib/carol and /var/lib/carolyn and /home/",
         "Quorvane quit unexpectedly.\nQuorvane 1.2 (42) \u00B7 ~/os \u00B7 ~/cpu\nReason: at ~'s ~ and "
         "/var/lib/carolyn and /home/"},
        {"not a crash", report({{"bug_type", "310"}}), std::nullopt, std::nullopt},
        {"bug type as a number", report({{"bug_type", 309}}), std::nullopt, std::nullopt},
        {"no line feed", header().dump(), std::nullopt, std::nullopt},
        {"header not JSON", "309\n" + body().dump(), std::nullopt, std::nullopt},
        {"body not an object", header().dump() + "\n[1]", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crashSummaryText(c.report, c.reason, "/var/lib/carol"), c.expected);
    }
}

TEST(CrashSummaryText, EndsAfterExactly2400Characters) {
    const Json frames =
        Json::array({{{"symbol", std::string(1100, 's')}}, {{"symbol", std::string(1100, 't')}}});
    const auto text = crashSummaryText(
        report({}, {{"threads", {{{"frames", frames}}}}, {"asi", {{"a", {std::string(240, 'e')}}}}}),
        "\u00E9\u0301", "/root");
    ASSERT_TRUE(text);
    EXPECT_EQ(characterCount(*text), 2400u);
    EXPECT_TRUE(text->ends_with("ttt"));
}

struct CenterFixture {
    testing::TemporaryFolder folder;
    std::shared_ptr<SimCrashReportSource> source = std::make_shared<SimCrashReportSource>();
    SimUserDefaults defaults{{{"crashReportsAcknowledgedAt", kAcknowledged}}};
    WallTime now = at(kAcknowledged + 1000);
    std::filesystem::path reasonFile = folder.path() / "last-fatal-reason.txt";
    CrashReportCenter center{source, defaults, reasonFile, [this] { return now; }, kBuild, "/root"};

    void add(std::string id, double modified, std::optional<std::string> text) {
        source->reports.push_back({{std::move(id), at(modified)}, std::move(text)});
    }
    std::optional<std::string> pendingFirstLineAfterTwo() const {
        if (!center.pending()) return std::nullopt;
        return center.pending()->text.substr(kFirstLines.size());
    }
};

TEST(CrashReportCenter, OffersTheNewestReportOfThisBuild) {
    const std::string invalidUtf8 = report({}, {{"exception", {{"type", "A"}}}}) + "\xff";
    const struct {
        const char* name;
        std::vector<std::pair<double, std::string>> reports;  // seconds after the acknowledgement, text
        std::optional<std::string> offered;                   // the exception line of the offered report
    } cases[] = {
        {"modified at the acknowledgement", {{0, report()}}, std::nullopt},
        {"a moment later", {{0.001, report()}}, "\nException: SIGSEGV"},
        {"the newer of two",
         {{5, report({}, {{"exception", {{"type", "OLD"}}}})},
          {9, report({}, {{"exception", {{"type", "NEW"}}}})}},
         "\nException: NEW"},
        {"the newer is another version",
         {{5, report({}, {{"exception", {{"type", "OURS"}}}})}, {9, report({{"app_version", "1.1"}})}},
         "\nException: OURS"},
        {"another build", {{5, report({{"build_version", "41"}})}}, std::nullopt},
        {"no build version", {{5, report({{"build_version", nullptr}})}}, std::nullopt},
        {"no bundle id", {{5, report({{"bundleID", nullptr}})}}, "\nException: SIGSEGV"},
        {"another bundle id", {{5, report({{"bundleID", "org.example"}})}}, std::nullopt},
        {"the newer is not a crash",
         {{5, report({}, {{"exception", {{"type", "OURS"}}}})}, {9, report({{"bug_type", "288"}})}},
         "\nException: OURS"},
        {"the newer is not UTF-8",
         {{5, report({}, {{"exception", {{"type", "OURS"}}}})}, {9, invalidUtf8}},
         "\nException: OURS"},
        {"the newer's body is broken",
         {{5, report({}, {{"exception", {{"type", "OURS"}}}})}, {9, header().dump() + "\n{"}},
         "\nException: OURS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CenterFixture f;
        for (const auto& [seconds, text] : c.reports)
            f.add(std::to_string(seconds), kAcknowledged + seconds, text);
        f.center.refresh();
        EXPECT_EQ(f.pendingFirstLineAfterTwo(), c.offered);
    }
}

TEST(CrashReportCenter, SkipsUnreadableAndOversizedReportsWithoutReadingThemWhole) {
    CenterFixture f;
    std::string exact = report({}, {{"exception", {{"type", "EXACT"}}}, {"pad", ""}});
    exact.insert(exact.size() - 2, 8'000'000 - exact.size(), 'p');  // inside the pad string
    ASSERT_EQ(exact.size(), 8'000'000u);
    f.add("exact", kAcknowledged + 1, exact);
    f.add("oversized", kAcknowledged + 2, exact + " ");
    f.add("unreadable", kAcknowledged + 3, std::nullopt);
    f.center.refresh();
    EXPECT_EQ(f.pendingFirstLineAfterTwo(), "\nException: EXACT");
    EXPECT_EQ(f.source->reads, (std::vector<std::string>{"unreadable", "oversized", "exact"}));

    f.source->reports.clear();
    f.center.refresh();
    EXPECT_EQ(f.center.pending(), std::nullopt) << "a refresh that finds none clears the summary";
}

TEST(CrashReportCenter, TheFirstRunOffersNothingAndStartsTheAcknowledgementNow) {
    for (const Json& stored : {Json(), Json("1800000000")}) {
        SCOPED_TRACE(stored.dump());
        CenterFixture f;
        if (stored.is_null()) {
            f.defaults.removeObject("crashReportsAcknowledgedAt");
        } else {
            f.defaults.setObject("crashReportsAcknowledgedAt", stored);
        }
        f.add("old", kAcknowledged - 5, report());
        f.center.refresh();
        EXPECT_EQ(f.center.pending(), std::nullopt);
        EXPECT_EQ(f.defaults.object("crashReportsAcknowledgedAt"), Json(kAcknowledged + 1000));
        EXPECT_TRUE(f.source->reads.empty());
    }
}

TEST(CrashReportCenter, QuotesAReasonFileWrittenNearTheCrashOnlyWhenItIsASoundFile) {
    const double crash = kAcknowledged + 100;
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        double modified;  // relative to the crash
        std::optional<std::string> reasonLine;
    } cases[] = {
        {"600 s before", [](const auto& file) { recordLastFatalReason("Workspace invariant: x", file); },
         -600, "Reason: Workspace invariant: x"},
        {"600 s after", [](const auto& file) { recordLastFatalReason("late", file); }, 600, "Reason: late"},
        {"601 s before", [](const auto& file) { recordLastFatalReason("old", file); }, -601, std::nullopt},
        {"missing", [](const auto&) {}, 0, std::nullopt},
        {"empty", [](const auto& file) { std::ofstream{file}; }, 0, "Reason: "},
        {"cut after 300 bytes, broken bytes replaced",
         [](const auto& file) { std::ofstream(file) << std::string(299, 'r') << "\xc3\xa9tail\xff"; }, 0,
         "Reason: " + std::string(299, 'r') + "\uFFFD"},
        {"a named pipe", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, 0,
         std::nullopt},
        {"a link to a reason",
         [](const auto& file) {
             recordLastFatalReason("linked", file.string() + ".real");
             std::filesystem::create_symlink(file.string() + ".real", file);
         },
         0, std::nullopt},
        {"a link to an endless device",
         [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); }, 0, std::nullopt},
        {"9 MB",
         [](const auto& file) {
             std::ofstream(file) << "x";
             std::filesystem::resize_file(file, 9'000'000);
         },
         0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CenterFixture f;
        c.make(f.reasonFile);
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(crash + c.modified), 0}};
        ::utimensat(AT_FDCWD, f.reasonFile.c_str(), times, AT_SYMLINK_NOFOLLOW);
        f.add("crash", crash, report({}, {{"exception", nullptr}}));
        f.center.refresh();
        ASSERT_TRUE(f.center.pending());
        EXPECT_EQ(f.pendingFirstLineAfterTwo(), c.reasonLine ? "\n" + *c.reasonLine : "");
    }
}

TEST(CrashReportCenter, AcknowledgingMovesPastTheReportAndDeletesTheReason) {
    const struct {
        const char* name;
        double reportAt;  // relative to now; none pending when NaN
        double acknowledged;
    } cases[] = {
        {"pending from the past", -10, kAcknowledged + 1000},
        {"pending from the future", 50, kAcknowledged + 1050},
        {"nothing pending", std::nan(""), kAcknowledged + 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CenterFixture f;
        recordLastFatalReason("reason", f.reasonFile);
        if (!std::isnan(c.reportAt)) f.add("crash", kAcknowledged + 1000 + c.reportAt, report());
        f.center.refresh();
        EXPECT_EQ(f.center.pending().has_value(), !std::isnan(c.reportAt));

        f.center.acknowledge();
        EXPECT_EQ(f.center.pending(), std::nullopt);
        EXPECT_EQ(f.defaults.object("crashReportsAcknowledgedAt"), Json(c.acknowledged));
        EXPECT_FALSE(std::filesystem::exists(f.reasonFile));
        f.center.refresh();
        EXPECT_EQ(f.center.pending(), std::nullopt) << "never offered again";
    }
}

TEST(CrashReportCenter, TheFeedbackDraftCarriesTheSummary) {
    CenterFixture f;
    EXPECT_EQ(f.center.feedbackDraft(), std::nullopt);
    f.add("crash", kAcknowledged + 1, report());
    f.center.refresh();
    const auto draft = f.center.feedbackDraft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(*draft, (FeedbackDraft{
                          FeedbackDraft::Category::issue,
                          "What were you doing when Quorvane quit? (optional)\n\n" + f.center.pending()->text,
                          true, std::nullopt}));
    EXPECT_TRUE(f.center.pending()) << "a draft does not acknowledge";
}

}  // namespace
}  // namespace quorvane
