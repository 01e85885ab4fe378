/*
 * Writes three desktop entries into a temporary data folder and checks which identifiers
 * SystemInstalledApplications turns into a name, with the environment replaced by a lookup
 * function.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/x11/SystemInstalledApplications.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

TEST(SystemInstalledApplicationsTest, NamesTheEntryAnIdentifierLaunches) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "applications");
    const auto install = [&](const std::string& file, const std::string& text) {
        std::ofstream(folder.path() / "applications" / file)
            << "[Desktop Entry]\nType=Application\nExec=run\n"
            << text;
    };
    install("org.example.Editor.desktop", "Name=Example Editor\n");
    // The file name does not contain the identifier "x11.XTerm", so this entry can only be found
    // through its StartupWMClass, which equals the part after "x11.".
    install("debian-xterm.desktop", "Name=XTerm\nStartupWMClass=XTerm\n");
    install("org.example.Gone.desktop", "Name=Gone\nHidden=true\n");
    const std::string data = folder.path().string();
    SystemInstalledApplications applications(
        [data](std::string_view name) -> std::optional<std::string> {
            // Only this variable is answered, and with the temporary folder, so data folders named
            // in the real environment do not affect the result.
            if (name == "XDG_DATA_DIRS") return data;
            return std::nullopt;
        },
        "");
    struct Case {
        std::string identifier;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{
        {"org.example.Editor", "Example Editor"}, {"x11.XTerm", "XTerm"},
        {"org.example.Gone", std::nullopt},       {"org.example.Missing", std::nullopt},
        {"../org.example.Editor", std::nullopt},  {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(applications.localizedName(c.identifier), c.name) << c.identifier;
}

}  // namespace
}  // namespace quorvane
