#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <latch>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/LogCategories.h"
#include "platform/Logger.h"
#include "platform/sim/CaptureLogSink.h"

namespace quorvane {
namespace {

constexpr std::string_view secret = "s3cret";

// A format must be a literal: a run-time string, pointer or view cannot become one.
static_assert(!std::is_constructible_v<LogFormat<>, std::string>);
static_assert(!std::is_constructible_v<LogFormat<>, const char*>);
static_assert(!std::is_constructible_v<LogFormat<>, std::string_view>);
template <typename Text>
concept LoggableAsFormat = requires(const Logger& logger, Text text) {
    logger.info(text);
};
static_assert(!LoggableAsFormat<std::string>);
static_assert(!LoggableAsFormat<const std::string&>);
static_assert(!LoggableAsFormat<const char*>);
static_assert(requires(const Logger& logger) { logger.info("a literal %{public}s", std::string()); });

// The compile-time check behind every format.
static_assert(checkLogFormat<int>("%d") == LogFormatCheck::ok);
static_assert(checkLogFormat<const char*, long, double, bool>("%s %ld %.2f %{bool,public}d 100%%") ==
              LogFormatCheck::ok);
static_assert(checkLogFormat<int, double>("%{public}.*f") == LogFormatCheck::ok);
static_assert(checkLogFormat<>("%d") == LogFormatCheck::missingArgument);
static_assert(checkLogFormat<int, int>("%d") == LogFormatCheck::extraArgument);
static_assert(checkLogFormat<std::string>("%d") == LogFormatCheck::wrongArgumentType);
static_assert(checkLogFormat<int>("%s") == LogFormatCheck::wrongArgumentType);
static_assert(checkLogFormat<int>("%f") == LogFormatCheck::wrongArgumentType);
static_assert(checkLogFormat<double, double>("%.*f") == LogFormatCheck::wrongArgumentType);
static_assert(checkLogFormat<>("100%") == LogFormatCheck::invalidSpecifier);
static_assert(checkLogFormat<int>("%n") == LogFormatCheck::invalidSpecifier);
static_assert(checkLogFormat<std::string>("%{publik}s") == LogFormatCheck::invalidSpecifier);
static_assert(checkLogFormat<std::string>("%{public,private}s") == LogFormatCheck::invalidSpecifier);
static_assert(checkLogFormat<std::string>("%{bool}s") == LogFormatCheck::invalidSpecifier);
static_assert(checkLogFormat<std::string>("%{public s") == LogFormatCheck::invalidSpecifier);

class LoggerTest : public ::testing::Test {
protected:
    std::shared_ptr<CaptureLogSink> capture = std::make_shared<CaptureLogSink>();
    ScopedLogSink scope{capture};
    Logger logger{"test.subsystem", "testing"};
};

TEST_F(LoggerTest, RendersArgumentsAndKeepsPrivateOnesOut) {
    struct Case {
        std::string name;
        std::function<void(const Logger&)> log;
        std::string expected;
    };
    const std::string secretText(secret);
    const std::vector<Case> cases = {
        {"string private by default", [&](auto& l) { l.info("user %s", secretText); }, "user <private>"},
        {"object private by default", [&](auto& l) { l.info("user %@", secret); }, "user <private>"},
        {"string marked private", [&](auto& l) { l.info("user %{private}s", secret.data()); },
         "user <private>"},
        {"scalar marked private", [&](auto& l) { l.info("id %{private}d", 4217); }, "id <private>"},
        {"floating marked private", [&](auto& l) { l.info("%{private}.1f", 2.5); }, "<private>"},
        {"string marked public", [&](auto& l) { l.info("name %{public}s", std::string("Alpha")); },
         "name Alpha"},
        {"object marked public", [&](auto& l) { l.info("%{public}@", "Beta"); }, "Beta"},
        {"signed integers", [&](auto& l) { l.info("%d %ld %lld", -5, -6L, 7LL); }, "-5 -6 7"},
        {"unsigned integers", [&](auto& l) { l.info("%u %lu %llu %zu", 1u, 2ul, 3ull, std::size_t{4}); },
         "1 2 3 4"},
        {"largest unsigned with %d",
         [&](auto& l) { l.info("%d", std::numeric_limits<std::uint64_t>::max()); }, "18446744073709551615"},
        {"default double", [&](auto& l) { l.info("%{public}f", 1.5); }, "1.500000"},
        {"precision", [&](auto& l) { l.info("%.2f", 3.14159); }, "3.14"},
        {"precision from argument", [&](auto& l) { l.info("%{public}.*f ms", 1, 12.345); }, "12.3 ms"},
        {"width and flags", [&](auto& l) { l.info("[%05d|%-4d|%x|%020llu]", 42, 7, 255, 9ull); },
         "[00042|7   |ff|00000000000000000009]"},
        {"Boolean words", [&](auto& l) { l.info("%{bool}d %{bool,public}d %{BOOL}d", true, false, 3); },
         "true false YES"},
        {"Boolean as number", [&](auto& l) { l.info("%d", true); }, "1"},
        {"percent sign", [&](auto& l) { l.info("100%% done"); }, "100% done"},
        {"null string", [&](auto& l) { l.info("%{public}s", static_cast<const char*>(nullptr)); }, "(null)"},
        {"public string precision", [&](auto& l) { l.info("%{public}.3s|", "abcdef"); }, "abc|"},
        {"project switch line",
         [&](auto& l) {
             l.notice(
                 "Project switch %{public}s to %{public}s completed in %{public}f ms with %{public}ld window "
                 "failures",
                 "Alpha", std::string("Beta"), 12.5, 2L);
         },
         "Project switch Alpha to Beta completed in 12.500000 ms with 2 window failures"},
    };
    for (const auto& c : cases) {
        capture->clear();
        c.log(logger);
        const auto entries = capture->entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].message, c.expected) << c.name;
        EXPECT_EQ(entries[0].message.find(secret), std::string::npos) << c.name;
    }
}

TEST(LogRendering, MismatchesPrintMarkersAndNeverLeakPrivateValues) {
    // Formats built at run time bypass the compile-time check; the renderer must still behave.
    struct Case {
        std::string_view format;
        std::vector<LogArgument> arguments;
        std::string expected;
    };
    const auto text = [](std::string_view value) {
        return LogArgument{std::in_place_type<std::string_view>, value};
    };
    const auto integer = [](std::int64_t value) {
        return LogArgument{std::in_place_type<std::int64_t>, value};
    };
    const auto real = [](double value) { return LogArgument{std::in_place_type<double>, value}; };
    const std::vector<Case> cases = {
        {"%d %d", {integer(1)}, "1 <missing argument>"},
        {"%s", {}, "<missing argument>"},
        {"%d", {integer(1), text(secret)}, "1"},
        {"%d", {text(secret)}, "<wrong argument type>"},
        {"%{public}d", {text(secret)}, "<wrong argument type>"},
        {"%{public}s", {integer(5)}, "<wrong argument type>"},
        {"%s", {integer(5)}, "<private>"},
        {"%{private}d", {text(secret)}, "<private>"},
        {"%f", {integer(5)}, "<wrong argument type>"},
        {"%.*f", {real(1.0)}, "<missing argument>"},
        {"%*d", {text("x"), integer(3)}, "<wrong argument type>"},
        {"[%*d]", {integer(-3), integer(1)}, "[1  ]"},
        {"%{public}.*s", {integer(-1), text("whole")}, "whole"},
        {"a %q b", {}, "a <invalid format> b"},
        {"end %", {}, "end <invalid format>"},
        {"%{publik}s!", {text(secret)}, "<invalid format>!"},
        {"%{public", {text(secret)}, "<invalid format>"},
        {"%n", {integer(1)}, "<invalid format>"},
    };
    for (const auto& c : cases) {
        const std::string rendered = renderLogMessage(c.format, c.arguments);
        EXPECT_EQ(rendered, c.expected) << c.format;
        EXPECT_EQ(rendered.find(secret), std::string::npos) << c.format;
    }

    // Field widths are bounded whatever the argument asks for.
    const std::vector<LogArgument> huge{integer(1'000'000'000), integer(1)};
    EXPECT_EQ(renderLogMessage("%*d", huge).size(), static_cast<std::size_t>(logFieldLimit));
}

// Text from other programs (titles, classes, names) can be megabytes long: each string argument puts at
// most a few hundred bytes into a line, cut before a whole character.
TEST(LogRendering, LongTextIsCutBeforeAWholeCharacter) {
    const auto text = [](std::string_view value) {
        return std::vector<LogArgument>{LogArgument{std::in_place_type<std::string_view>, value}};
    };
    const std::string ascii(60 * 1024, 'a');
    std::string wide;
    while (wide.size() < 60 * 1024) wide += "\u00e9\u20ac";  // two and three bytes
    for (const std::string& long_ : {ascii, wide}) {
        const std::string rendered = renderLogMessage("Observed %{public}s.", text(long_));
        EXPECT_LE(rendered.size(), maximumLoggedTextLength + 16);
        EXPECT_TRUE(rendered.starts_with("Observed " + long_.substr(0, 200)));
        EXPECT_TRUE(rendered.ends_with("\u2026."));
        // Whole characters only: the cut text is a prefix of the argument.
        const std::string cut = rendered.substr(9, rendered.size() - 9 - std::string("\u2026.").size());
        EXPECT_TRUE(long_.starts_with(cut));
        EXPECT_NE(static_cast<unsigned char>(long_[cut.size()]) & 0xC0, 0x80);
    }
    // Text within the bound, and an explicit precision, stay as they were.
    const std::string within(maximumLoggedTextLength, 'b');
    EXPECT_EQ(renderLogMessage("%{public}s", text(within)), within);
    EXPECT_EQ(renderLogMessage("%{public}.3s", text(ascii)), "aaa");
}

TEST_F(LoggerTest, SinkSeesLevelAndOnlyTheRenderedMessage) {
    logger.fault("Workspace invariant violated: %{public}s", "two owners");
    logger.debug("project %s", secret);
    const auto entries = capture->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (LogEntry{"test.subsystem", "testing", LogLevel::fault,
                                    "Workspace invariant violated: two owners"}));
    EXPECT_EQ(entries[1], (LogEntry{"test.subsystem", "testing", LogLevel::debug, "project <private>"}));
}

TEST(LogSinkInstallation, ScopedSinkPutsThePreviousOneBack) {
    Logger logger{"s", "c"};
    logger.info("dropped while no sink is installed");

    auto outer = std::make_shared<CaptureLogSink>();
    ScopedLogSink outerScope{outer};
    {
        auto inner = std::make_shared<CaptureLogSink>();
        ScopedLogSink innerScope{inner};
        logger.info("inner");
        EXPECT_EQ(inner->entries().size(), 1u);
    }
    logger.info("outer");
    ASSERT_EQ(outer->entries().size(), 1u);
    EXPECT_EQ(outer->entries()[0].message, "outer");
}

TEST(LogCategories, EachCategoryLogsUnderTheApplicationSubsystem) {
    auto capture = std::make_shared<CaptureLogSink>();
    ScopedLogSink scope{capture};
    const std::pair<const Logger& (*)(), std::string> categories[] = {
        {logging::lifecycle, "lifecycle"},     {logging::permissions, "permissions"},
        {logging::shortcuts, "shortcuts"},     {logging::windowing, "windowing"},
        {logging::performance, "performance"}, {logging::persistence, "persistence"},
    };
    for (const auto& [accessor, category] : categories) {
        capture->clear();
        accessor().error("line");
        const auto entries = capture->entries();
        ASSERT_EQ(entries.size(), 1u) << category;
        EXPECT_EQ(entries[0].subsystem, "com.ulvek.quorvane") << category;
        EXPECT_EQ(entries[0].category, category);
    }
    EXPECT_EQ(logging::subsystem(), "com.ulvek.quorvane");
}

TEST(LogCategories, FirstUseFromManyThreadsCreatesOneLoggerPerCategory) {
    using Accessor = const Logger& (*)();
    const Accessor accessors[] = {logging::lifecycle, logging::permissions, logging::shortcuts,
                                  logging::windowing, logging::performance, logging::persistence};
    constexpr int threadCount = 16;
    std::vector<std::vector<const Logger*>> seen(threadCount);
    std::latch start(threadCount);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Half the threads walk the categories backwards so first uses collide on every logger.
                for (int i = 0; i < 6; ++i) seen[t].push_back(&accessors[t % 2 == 0 ? i : 5 - i]());
                if (t % 2 != 0) std::reverse(seen[t].begin(), seen[t].end());
            });
    }
    for (int t = 1; t < threadCount; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    EXPECT_EQ(std::set<const Logger*>(seen[0].begin(), seen[0].end()).size(), 6u);
}

}  // namespace
}  // namespace quorvane
