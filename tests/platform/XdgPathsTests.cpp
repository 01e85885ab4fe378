#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "platform/XdgPaths.h"
#include "platform/linux/SystemXdgPaths.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(XdgPaths, ResolvesFromEnvironmentAndHome) {
    const XdgPaths homeDefaults{"/home/ada/.local/share/com.ulvek.quorvane",
                                "/home/ada/.config/com.ulvek.quorvane", "/home/ada/.config/autostart"};
    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        std::string home;
        std::optional<XdgPaths> expected;
    };
    const Case cases[] = {
        {"defaults", {}, "/home/ada", homeDefaults},
        {"set",
         {{"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}},
         "/home/ada",
         XdgPaths{"/data/com.ulvek.quorvane", "/conf/com.ulvek.quorvane", "/conf/autostart"}},
        {"empty ignored", {{"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}}, "/home/ada", homeDefaults},
        {"relative ignored",
         {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "./conf"}},
         "/home/ada",
         homeDefaults},
        {"only one set",
         {{"XDG_CONFIG_HOME", "/conf"}},
         "/home/ada",
         XdgPaths{"/home/ada/.local/share/com.ulvek.quorvane", "/conf/com.ulvek.quorvane",
                  "/conf/autostart"}},
        {"relative home not needed",
         {{"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}},
         "ada",
         XdgPaths{"/data/com.ulvek.quorvane", "/conf/com.ulvek.quorvane", "/conf/autostart"}},
        {"relative home needed", {{"XDG_DATA_HOME", "/data"}}, "ada", std::nullopt},
        {"no home", {}, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgPaths::resolve(environmentOf(c.environment), c.home), c.expected) << c.name;
}

TEST(CreatePrivateFolder, CreatesMissingFoldersWithOwnerOnlyAccess) {
    testing::TemporaryFolder temporary;
    const auto folder = temporary.path() / "share" / "com.ulvek.quorvane";
    ASSERT_FALSE(createPrivateFolder(folder));
    for (const auto& created : {temporary.path() / "share", folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u) << created;
    }
    EXPECT_FALSE(createPrivateFolder(folder));  // already there

    std::ofstream(temporary.path() / "file") << "x";
    EXPECT_EQ(createPrivateFolder(temporary.path() / "file" / "below"), std::errc::not_a_directory);
    EXPECT_EQ(createPrivateFolder("relative/folder"), std::errc::invalid_argument);
}

}  // namespace
}  // namespace quorvane
