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

}  // namespace
}  // namespace quorvane
