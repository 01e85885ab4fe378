/*
 * Tests how a core dump record becomes a crash report: one line of JSON as header, then a JSON
 * body with the frames of the crashed thread. A record counts only if its message lists a module
 * with our build id. Made-up messages cover sound, foreign, damaged and very long input, and the
 * last test asks the real source about an executable path that doesn't exist.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/JsonValue.h"
#include "platform/linux/SystemCrashReportSource.h"

namespace quorvane {
namespace {

using Json = nlohmann::json;

const CrashReportIdentity kIdentity{"1.2", "42", "0123abcd"};

// The module list starts with the program but the stack starts in libc.so.6, so the sample shows
// which order numbers the images. Frame 2 repeats an image, frame 3 names none, and the second
// thread must be dropped.
constexpr std::string_view kMessage =
    "Process 4242 (quorvane) of user 1000 dumped core.\n"
    "\n"
    "Module /home/alice/bin/quorvane with build-id 0123abcd\n"
    "Module libc.so.6 with build-id 99ff\n"
    "Stack trace of thread 4242:\n"
    "#0  0x00007f2b8e0a9e2c __pthread_kill_implementation (libc.so.6 + 0x8ae2c)\n"
    "#1  0x000055d0c6c5a1b9 n/a (/home/alice/bin/quorvane + 0x11b9)\n"
    "#2  0x00007f2b8e0a9e00 raise (libc.so.6 + 0x3bfb2)\n"
    "#3  0x0000000000000000 n/a (n/a + 0x0)\n"
    "\n"
    "Stack trace of thread 4243:\n"
    "#0  0x00007f2b8e0a9e2c poll (libc.so.6 + 0x100)\n"
    "ELF object binary architecture: AMD x86-64\n";

// The header ends at the first newline, so it has to fit on one line. Json::parse throws on
// invalid text, which fails the calling test.
std::pair<Json, Json> parsed(const std::string& report) {
    const auto feed = report.find('\n');
    return {Json::parse(report.substr(0, feed)), Json::parse(report.substr(feed + 1))};
}

TEST(CoredumpReport, KeepsTheCrashedThreadOfThisBuild) {
    const auto report = coredumpReport({"SIGABRT", std::string(kMessage)}, kIdentity);
    ASSERT_TRUE(report);
    const auto [header, body] = parsed(*report);
    EXPECT_EQ(header, (Json{{"bug_type", "309"}, {"app_version", "1.2"}, {"build_version", "42"}}));
    EXPECT_EQ(body["cpuType"], "AMD x86-64");
    EXPECT_EQ(body["exception"], (Json{{"type", "SIGABRT"}}));
    EXPECT_EQ(body["faultingThread"], 0);
    EXPECT_EQ(body["usedImages"], Json::parse(R"([{"name":"libc.so.6"},{"name":"/home/alice/bin/quorvane"},
                                                  {"name":"n/a"}])"));
    // Offsets turn from hex to decimal: 0x8ae2c is 568876 and 0x11b9 is 4537. Frames 0 and 2 share
    // image 0, and a symbol given as n/a is left out.
    EXPECT_EQ(body["threads"], Json::parse(R"([{"triggered":true,"frames":[
        {"imageIndex":0,"imageOffset":568876,"symbol":"__pthread_kill_implementation"},
        {"imageIndex":1,"imageOffset":4537},
        {"imageIndex":0,"imageOffset":245682,"symbol":"raise"},
        {"imageIndex":2,"imageOffset":0}]}])"));
}

TEST(CoredumpReport, OnlyAnEntryNamingOurBuildIdIsOurs) {
    // The first identity differs from the listed build id only in its last digit, so a near match
    // isn't enough.
    const struct {
        const char* name;
        CoredumpFields fields;
        CrashReportIdentity identity;
    } cases[] = {
        {"another build", {"SIGSEGV", std::string(kMessage)}, {"1.2", "42", "0123abce"}},
        {"our build id unknown", {"SIGSEGV", std::string(kMessage)}, {"1.2", "42", ""}},
        {"no message", {"SIGSEGV", std::nullopt}, kIdentity},
        {"no modules listed", {"SIGSEGV", "Process 1 (quorvane) of user 0 dumped core."}, kIdentity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coredumpReport(c.fields, c.identity), std::nullopt);
    }
}

TEST(CoredumpReport, BrokenTextStaysValidJson) {
    const std::string message =
        "Module q with build-id 0123abcd\nStack trace of thread 1:\n#0 0x1 f\xff\xfe (q + 0xzz)\n#1\n";
    const auto report = coredumpReport({std::nullopt, message}, kIdentity);
    ASSERT_TRUE(report);
    const auto [header, body] = parsed(*report);
    EXPECT_FALSE(body.contains("exception"));
    // Each stray byte becomes U+FFFD, the unreadable offset is left out while its image stays, and
    // the bare #1 keeps its place as an empty frame.
    EXPECT_EQ(body["threads"][0]["frames"], Json::parse(R"([{"imageIndex":0,"symbol":"f\ufffd\ufffd"},{}])"));
}

// A stack overflow lists tens of thousands of frames: the report keeps the first 128 of them and only
// the images they name.
TEST(CoredumpReport, ADeepStackKeepsItsFirstFramesAndTheirImages) {
    std::string message = "Module q with build-id 0123abcd\nStack trace of thread 1:\n";
    for (int frame = 0; frame < 20'000; ++frame)
        message += fmt::format("#{} 0x{:x} f{} (lib{}.so + 0x{:x})\n", frame, frame, frame, frame, frame);
    // Each frame names its own library, so an image list made before the cut would hold 20,000
    // names. Frame 127 has offset 0x7f, which reads back as 127.
    const auto report = coredumpReport({"SIGSEGV", message}, kIdentity);
    ASSERT_TRUE(report);
    const auto [header, body] = parsed(*report);
    const Json& frames = body["threads"][0]["frames"];
    ASSERT_EQ(frames.size(), 128u);
    EXPECT_EQ(frames[127], (Json{{"imageIndex", 127}, {"imageOffset", 127}, {"symbol", "f127"}}));
    ASSERT_EQ(body["usedImages"].size(), 128u);
    EXPECT_EQ(body["usedImages"][127], (Json{{"name", "lib127.so"}}));
}

TEST(SystemCrashReportSource, FindsNoReportsWithoutCrashesOfItsExecutable) {
    EXPECT_EQ(currentExecutableBuildId().size(), 40u) << "a GNU build id is 20 bytes";
    SystemCrashReportSource source("/nonexistent/quorvane", {"1.2", "42", currentExecutableBuildId()});
    EXPECT_TRUE(source.candidates(WallTime{}).empty());
    EXPECT_EQ(source.read({"s=0;i=1", WallTime{}}, 100), std::nullopt);
}

}  // namespace
}  // namespace quorvane
