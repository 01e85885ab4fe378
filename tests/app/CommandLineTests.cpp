#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace quorvane {
namespace {

TEST(CommandLineTest, KnowsHelpAndVersionAndRefusesAnythingElse) {
    using Action = CommandLineChoice::Action;
    struct Case {
        std::vector<std::string> arguments;
        CommandLineChoice choice;
    };
    const Case cases[] = {
        {{}, {Action::run, {}}},
        {{"--help"}, {Action::help, {}}},
        {{"-h"}, {Action::help, {}}},
        {{"--version"}, {Action::version, {}}},
        {{"--version", "--help"}, {Action::version, {}}},
        {{"--verbose"}, {Action::refuse, "--verbose"}},
        {{"project"}, {Action::refuse, "project"}},
        {{"-platform", "offscreen"}, {Action::refuse, "-platform"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments.front());
        EXPECT_EQ(chooseFromCommandLine(c.arguments), c.choice);
    }
}

TEST(CommandLineTest, VersionNamesTheProductAndBuildAndUsageListsTheOptions) {
    BuildInfo info;
    info.shortVersion = "1.4";
    info.version = "87";
    EXPECT_EQ(commandLineVersion(info), "Quorvane 1.4 (87)\n");
    EXPECT_EQ(commandLineVersion(BuildInfo{}), "Quorvane Unknown (Unknown)\n");
    const std::string usage = commandLineUsage();
    EXPECT_EQ(usage.rfind("Usage: quorvane [--help] [--version]\n", 0), 0u);
    EXPECT_NE(usage.find("--version   print the version and exit"), std::string::npos);
}

// Valid UTF-8 is kept whole; controls, a backslash and every byte outside a well-formed sequence are
// escaped one by one.
TEST(CommandLineTest, ARefusedArgumentIsShownEscapedWhereItIsNotPlainText) {
    struct Case {
        std::string argument;
        std::string shown;
    };
    const Case cases[] = {
        {"--x", "--x"},
        {"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
        {std::string("\0\x01\x1b[0m\x7f", 7), "\\x00\\x01\\x1b[0m\\x7f"},
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},
        {"\xe2\x80\x94\xf0\x9f\x99\x82", "\xe2\x80\x94\xf0\x9f\x99\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xe2\x80", "\\xe2\\x80"},                    // cut short
        {"\xe2\x80x", "\\xe2\\x80x"},
        {"\x80\xbf\xfe\xff", "\\x80\\xbf\\xfe\\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(commandLineRefusal(c.argument), "quorvane: unknown option " + c.shown + "\n");
    }
}

}  // namespace
}  // namespace quorvane
