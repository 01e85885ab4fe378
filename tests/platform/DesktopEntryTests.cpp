#include "platform/linux/DesktopEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

TEST(DesktopEntryTest, ReadsTheEntryGroupWithLocalisedNameAndEscapes) {
    const std::string text =
        "# comment\n[Other Group]\nName=Wrong\n\n[Desktop Entry]\nType=Application\nName=Files\n"
        "Name[de]=Dateien\nName[de_AT]=Dateien (AT)\nName[sr@latin]=Datoteke\n"
        "Exec = files --path=a\\sb\\\\c\nStartupWMClass=Files\nHidden=true\n[Desktop Action "
        "New]\nName=Later\n";
    struct Case {
        std::string locale;
        std::string name;
    };
    const std::vector<Case> cases{
        {"", "Files"},
        {"C", "Files"},
        {"de_DE.UTF-8", "Dateien"},
        {"de_AT.UTF-8@euro", "Dateien (AT)"},
        {"sr_RS@latin", "Datoteke"},
        {"fr_FR.UTF-8", "Files"},
    };
    for (const auto& c : cases) {
        const auto entry = parseDesktopEntry(text, c.locale);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->name, c.name) << c.locale;
    }
    const auto entry = parseDesktopEntry(text, "");
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->exec, "files --path=a b\\c");
    EXPECT_EQ(entry->startupWMClass, "Files");
    EXPECT_TRUE(entry->hidden);
    EXPECT_EQ(parseDesktopEntry("[Desktop Action]\nName=x\n", ""), std::nullopt);
}

TEST(DesktopEntryTest, ExecLinesBecomeArgumentVectorsWithoutAShell) {
    DesktopEntry entry{
        .id = "org.example.App", .file = "/apps/org.example.App.desktop", .name = "App", .icon = "app"};
    struct Case {
        std::string exec;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {"app", {"app"}},
        {"  app   --new-window  ", {"app", "--new-window"}},
        {"app %U", {"app"}},
        {"app %f --x %F %u %d %D %n %N %v %m", {"app", "--x"}},
        {"app %i --name=%c %k 100%%",
         {"app", "--icon", "app", "--name=App", "/apps/org.example.App.desktop", "100%"}},
        {R"("/opt/My App/bin/app" "a \"quoted\" \$HOME \` \\ word")",
         {"/opt/My App/bin/app", R"(a "quoted" $HOME ` \ word)"}},
        {"sh -c 'rm -rf ~'; reboot", {"sh", "-c", "'rm", "-rf", "~';", "reboot"}},
        {"app \"\" x", {"app", "", "x"}},
        {"app --x=%z", {"app", "--x="}},
    };
    for (const auto& c : cases) {
        entry.exec = c.exec;
        const auto arguments = execArguments(entry);
        ASSERT_TRUE(arguments.hasValue()) << c.exec;
        EXPECT_EQ(*arguments, c.arguments) << c.exec;
    }
    const std::map<std::string, ExecLineError> failures{
        {"", ExecLineError::empty},
        {"%U %f", ExecLineError::empty},
        {"app \"open", ExecLineError::unterminatedQuote},
    };
    for (const auto& [exec, error] : failures) {
        entry.exec = exec;
        const auto arguments = execArguments(entry);
        ASSERT_FALSE(arguments.hasValue()) << exec;
        EXPECT_EQ(arguments.error(), error) << exec;
    }
    entry.icon.reset();
    entry.exec = "app %i";
    EXPECT_EQ(*execArguments(entry), std::vector<std::string>{"app"});
}

// An environment of these variables alone.
EnvironmentLookup desktopEntryTestEnvironment(std::map<std::string, std::string> variables) {
    return [variables](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(DesktopEntryTest, ApplicationFoldersFollowTheXdgRules) {
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(xdgApplicationFolders(desktopEntryTestEnvironment({}), "/home/u"),
              (Paths{"/home/u/.local/share/applications", "/usr/local/share/applications",
                     "/usr/share/applications"}));
    EXPECT_EQ(xdgApplicationFolders(desktopEntryTestEnvironment(
                                        {{"XDG_DATA_HOME", "/data"}, {"XDG_DATA_DIRS", "/a:relative::/b"}}),
                                    "/home/u"),
              (Paths{"/data/applications", "/a/applications", "/b/applications"}));
    EXPECT_EQ(xdgApplicationFolders(
                  desktopEntryTestEnvironment({{"XDG_DATA_HOME", "rel"}, {"XDG_DATA_DIRS", "/a"}}), ""),
              (Paths{"/a/applications"}));
    EXPECT_EQ(
        messagesLocale(desktopEntryTestEnvironment({{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}})),
        "fr_FR");
    EXPECT_EQ(messagesLocale(desktopEntryTestEnvironment({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}})),
              "de_DE.UTF-8");
}

// The application picker's file chooser opens where installed applications keep their entries and offers
// the other applications folders that exist.
TEST(DesktopEntryTest, AChooserOfDesktopEntriesOpensInTheFirstDataFolderWithApplications) {
    using Paths = std::vector<std::filesystem::path>;
    const Paths every{"/usr/share/applications",
                      "/usr/local/share/applications",
                      "/home/u/.local/share/applications",
                      "/var/lib/flatpak/exports/share/applications",
                      "/home/u/.local/share/flatpak/exports/share/applications",
                      "/opt/share/applications",
                      "/data/applications",
                      "/data/flatpak/exports/share/applications"};
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        Paths existing;
        ApplicationFolders folders;
    };
    const std::vector<Case> cases{
        {"a plain system: the system's folder",
         {},
         {"/usr/share/applications", "/home/u/.local/share/applications"},
         {"/usr/share/applications", {"/usr/share/applications", "/home/u/.local/share/applications"}}},
        {"every folder: /usr/local's comes first in the default data folders",
         {},
         every,
         {"/usr/local/share/applications",
          {"/usr/share/applications", "/usr/local/share/applications", "/home/u/.local/share/applications",
           "/var/lib/flatpak/exports/share/applications",
           "/home/u/.local/share/flatpak/exports/share/applications"}}},
        {"the first data folder that has an applications folder",
         {{"XDG_DATA_DIRS", "/missing:/opt/share:/usr/share"}, {"XDG_DATA_HOME", "/data"}},
         every,
         {"/opt/share/applications",
          {"/usr/share/applications", "/usr/local/share/applications", "/data/applications",
           "/var/lib/flatpak/exports/share/applications", "/data/flatpak/exports/share/applications"}}},
        {"nothing exists: the system's folder, no places", {}, {}, {"/usr/share/applications", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto isFolder = [&](const std::filesystem::path& folder) {
            return std::find(c.existing.begin(), c.existing.end(), folder) != c.existing.end();
        };
        EXPECT_EQ(desktopEntryChooserFolders(desktopEntryTestEnvironment(c.variables), "/home/u", isFolder),
                  c.folders);
    }
}

TEST(DesktopEntryTest, IndexPrefersEarlierFoldersAndSeesChanges) {
    testing::TemporaryFolder home;
    testing::TemporaryFolder system;
    const auto write = [](const std::filesystem::path& file, const std::string& name,
                          const std::string& more = "") {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=x\n" << more;
    };
    write(home.path() / "org.example.A.desktop", "Mine");
    write(system.path() / "org.example.A.desktop", "System");
    write(system.path() / "kde" / "konsole.desktop", "Konsole", "StartupWMClass=konsole\n");
    write(home.path() / "org.example.Gone.desktop", "Gone", "Hidden=true\n");
    write(system.path() / "org.example.Gone.desktop", "Still here");
    DesktopEntryIndex index({home.path(), system.path()}, "");

    EXPECT_EQ(index.entry("org.example.A")->name, "Mine");
    EXPECT_EQ(index.entry("kde-konsole")->name, "Konsole");
    EXPECT_EQ(index.entry("org.example.Gone"), std::nullopt) << "hidden in the first folder hides it";
    EXPECT_EQ(index.entryForWindowClass("konsole", "Konsole")->id, "kde-konsole");
    EXPECT_EQ(index.entryForWindowClass("x", "ORG.EXAMPLE.A")->id, "org.example.A");
    EXPECT_EQ(index.entryForWindowClass("x", "y"), std::nullopt);

    write(system.path() / "kde" / "dolphin.desktop", "Dolphin");
    EXPECT_EQ(index.entry("kde-dolphin")->name, "Dolphin") << "a new file in a sub-folder is found";
    std::filesystem::remove(home.path() / "org.example.A.desktop");
    EXPECT_EQ(index.entry("org.example.A")->name, "System");
}

}  // namespace
}  // namespace quorvane
