/*
 * Tests start dates worked out from a proc folder: first the two text parsers, then the reader on
 * the live system, then the reader on a folder of made-up files, and last the simulated
 * counterpart. A date is the boot time plus the start ticks divided by the clock rate, in seconds
 * since 2001. The reader remembers the boot time under the boot id, so the order in which the
 * fixture tests rewrite these files matters.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/linux/SystemProcessInformation.h"
#include "platform/sim/SimProcessInformation.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

// A /proc/<pid>/stat line with the given command name and start time (field 22).
std::string statLine(const std::string& command, const std::string& startTime) {
    std::string line = "4242 (" + command + ") S";
    // Filler fields 4 to 21 hold their own number, so a parser that stops one field early returns
    // 21 and fails.
    for (int field = 4; field <= 21; ++field) line += " " + std::to_string(field);
    line += " " + startTime;
    for (int field = 23; field <= 52; ++field) line += " 0";
    return line + "\n";
}

TEST(ProcessStatParsing, FindsStartTimeAfterTheCommandName) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::uint64_t> expected;
    };
    // The last closing parenthesis ends the name: in "4242 (a) b (c) 1 2) S", stopping at the
    // first would count the fields wrongly. The number must fill its field, so 12ab isn't read as
    // 12, and 2^64 is refused while 2^64 - 1 passes.
    const Case cases[] = {
        {"plain", statLine("bash", "987654"), 987654},
        {"spaces and parentheses in the name", statLine("a) b (c) 1 2", "31337"), 31337},
        {"name is only a parenthesis", statLine(")", "5"), 5},
        {"largest value", statLine("x", "18446744073709551615"), 18446744073709551615ull},
        {"no closing parenthesis", "4242 (bash S 1 2 3", std::nullopt},
        {"too few fields", "4242 (bash) S 1 2 3\n", std::nullopt},
        {"not a number", statLine("x", "12ab"), std::nullopt},
        {"negative", statLine("x", "-5"), std::nullopt},
        {"overflow", statLine("x", "18446744073709551616"), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseProcessStartTicks(c.text), c.expected) << c.name;
}

TEST(ProcessStatParsing, FindsBootTime) {
    EXPECT_EQ(parseBootTime("cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n"), 1700000000);
    EXPECT_EQ(parseBootTime("btime 12\n"), 12);
    EXPECT_EQ(parseBootTime("cpu 1\nprocesses 9\n"), std::nullopt);
    EXPECT_EQ(parseBootTime("btime soon\n"), std::nullopt);
    EXPECT_EQ(parseBootTime("xbtime 5\n"), std::nullopt);
}

TEST(SystemProcessInformation, SameProcessGivesTheSameDateEveryTime) {
    SystemProcessInformation information;
    const auto own = information.processStartDate(information.ownPid());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(information.processStartDate(information.ownPid()), own);

    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // waits until the parent closes the pipe
        ::close(release[1]);
        char byte;
        // End of file comes only when no write end is open, which is why the child closed its own
        // copy first. A negative result, such as an interrupted call, is tried again.
        while (::read(release[0], &byte, 1) < 0) {
        }
        ::_exit(0);
    }
    ::close(release[0]);
    const auto childDate = information.processStartDate(child);
    ASSERT_TRUE(childDate.has_value());
    EXPECT_EQ(information.processStartDate(child), childDate);
    EXPECT_EQ(SystemProcessInformation().processStartDate(child), childDate);
    EXPECT_GE(*childDate, *own);

    ::close(release[1]);
    // An ended child stays a zombie with a /proc entry until it is reaped, so this wait must come
    // before the check that it is gone.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(information.processStartDate(child), std::nullopt);  // gone
    EXPECT_EQ(information.processStartDate(0), std::nullopt);
    EXPECT_EQ(information.processStartDate(-1), std::nullopt);
}

// Gives each test its own folder in place of /proc. Start times are scaled by the machine's real
// tick rate, so the expected seconds hold at any rate.
class FakeProcRoot : public ::testing::Test {
protected:
    void write(const std::filesystem::path& relative, const std::string& text) {
        std::filesystem::create_directories((folder.path() / relative).parent_path());
        std::ofstream(folder.path() / relative) << text;
    }

    testing::TemporaryFolder folder;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
};

TEST_F(FakeProcRoot, BootTimeIsKeptPerBootId) {
    constexpr std::int64_t referenceOffset = 978307200;  // 1970 → 2001
    write("sys/kernel/random/boot_id", "11111111-2222-3333-4444-555555555555\n");
    write("stat", "cpu 1\nbtime 1700000000\n");
    write("77/stat", statLine("worker", std::to_string(30 * ticksPerSecond + ticksPerSecond / 2)));
    SystemProcessInformation information(folder.path());

    // 1700000000 - 978307200 is 721692800, so the date is 721692830.5; a half is exact in a
    // double, which lets plain equality work.
    const double expected = static_cast<double>(1700000000 - referenceOffset) + 30.5;
    EXPECT_EQ(information.processStartDate(77), expected);

    write("stat", "cpu 1\nbtime 1700000001\n");  // the kernel's estimate moved; same boot
    EXPECT_EQ(information.processStartDate(77), expected);

    write("sys/kernel/random/boot_id", "99999999-2222-3333-4444-555555555555\n");  // a new boot
    // The same object is asked again: the changed boot id makes it take the new btime, one second
    // later.
    EXPECT_EQ(information.processStartDate(77), expected + 1);
}

TEST_F(FakeProcRoot, AReusedPidGivesTheNewProcessesStart) {
    write("sys/kernel/random/boot_id", "id\n");
    write("stat", "btime 1700000000\n");
    write("77/stat", statLine("first", std::to_string(10 * ticksPerSecond)));
    SystemProcessInformation information(folder.path());
    const auto first = information.processStartDate(77);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(information.processStartDate(77), first);

    // Between two reads the first process ends and a later one gets its pid: a folder of its own takes the
    // place of the old one.
    write("77.next/stat", statLine("second", std::to_string(40 * ticksPerSecond)));
    // A handle kept open on the first folder would follow it to 77.ended and still give the start
    // at 10 seconds instead of 40.
    std::filesystem::rename(folder.path() / "77", folder.path() / "77.ended");
    std::filesystem::rename(folder.path() / "77.next", folder.path() / "77");
    EXPECT_EQ(information.processStartDate(77), *first + 30);

    std::filesystem::remove_all(folder.path() / "77");
    EXPECT_EQ(information.processStartDate(77), std::nullopt);
}

TEST_F(FakeProcRoot, MalformedContentGivesNoDate) {
    write("sys/kernel/random/boot_id", "id\n");
    write("stat", "cpu 1\n");  // no btime
    write("77/stat", statLine("worker", "100"));
    write("78/stat", "garbage");
    EXPECT_EQ(SystemProcessInformation(folder.path()).processStartDate(77), std::nullopt);

    write("stat", "btime 1700000000\n");
    SystemProcessInformation information(folder.path());
    // With btime in place pid 77 has a date, so the missing dates below come from a bad stat file
    // for 78 and an absent one for 79.
    EXPECT_TRUE(information.processStartDate(77).has_value());
    EXPECT_EQ(information.processStartDate(78), std::nullopt);
    EXPECT_EQ(information.processStartDate(79), std::nullopt);
}

TEST(SimProcessInformation, AnswersWhatTheTestDeclared) {
    SimProcessInformation information(321);
    EXPECT_EQ(information.ownPid(), 321);
    information.setProcessStartDate(5, 700000000.25);
    EXPECT_EQ(information.processStartDate(5), 700000000.25);
    information.removeProcess(5);
    EXPECT_EQ(information.processStartDate(5), std::nullopt);
}

}  // namespace
}  // namespace quorvane
