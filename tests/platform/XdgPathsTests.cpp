/*
 * Checks, row by row, how the data, config and autostart folders are resolved from environment
 * variables plus a home folder, and how a path under home is shortened for display. The
 * environment is a map wrapped in a lookup function, so rows set their own variables and do not
 * depend on those of the test process. Expected paths are written out in full, and nullopt stands
 * for folders that cannot be resolved.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/XdgPaths.h"

namespace quorvane {
namespace {

// The map is moved into the closure, so the lookup outlives this call. An absent name gives
// nullopt, a name set to "" gives an empty string; the table needs both.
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
    // Home counts only where a variable gives no absolute path. With home "ada", two absolute
    // variables resolve, but XDG_DATA_HOME alone leaves the config folder without a base and the
    // whole result is nullopt.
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

TEST(XdgPaths, HomeFolderPrintsAsTilde) {
    const struct {
        std::filesystem::path path;
        std::filesystem::path home;
        std::string expected;
    } cases[] = {
        {"/home/ada/.config/com.ulvek.quorvane/defaults.json", "/home/ada",
         "~/.config/com.ulvek.quorvane/defaults.json"},
        {"/home/ada/x", "/home/ada/", "~/x"},
        {"/home/ada", "/home/ada", "~"},
        {"/home/adam/x", "/home/ada", "/home/adam/x"},
        {"/etc/quorvane/defaults.json", "/home/ada", "/etc/quorvane/defaults.json"},
        {"/home/ada/x", "", "/home/ada/x"},
        {"relative/x", "/home/ada", "relative/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(homeAbbreviated(c.path, c.home), c.expected) << c.path << " " << c.home;
}

}  // namespace
}  // namespace quorvane
