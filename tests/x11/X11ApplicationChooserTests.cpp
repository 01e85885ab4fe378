#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// The file dialog of "Choose an application…" on the App rules page of the real quorvane executable under
// openbox, read and pressed through the accessibility tree: it opens in the first applications folder of
// the XDG data folders and offers the applications folders that exist as places; a place shows its
// entries, and the entry chosen there becomes the rule's application.
namespace quorvane::x11test {
namespace {

using Element = AccessibleTree::Element;

class X11ApplicationChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    // A desktop entry of an application in `folder`.
    static void install(const std::filesystem::path& folder, const std::string& id) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=true\n";
    }

    // The elements of the walk named exactly `name`.
    std::vector<Element> named(const std::string& name) {
        std::vector<Element> found;
        for (const Element& element : tree_->walk())
            if (element.name == name) found.push_back(element);
        return found;
    }
    bool shown(const std::string& name) { return !named(name).empty(); }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<AccessibleTree> tree_;
};

TEST_F(X11ApplicationChooserTest, OpensWhereApplicationsAreAndOffersTheApplicationsFoldersAsPlaces) {
    // The data folders: the first has no applications folder, the second has one; the user's own folder
    // and the user's Flatpak exports each hold an entry too.
    const std::filesystem::path data = temporary_.path() / "data";
    install(temporary_.path() / "share" / "applications", "org.example.Installed");
    install(data / "applications", "org.example.Mine");
    install(data / "flatpak" / "exports" / "share" / "applications", "org.example.Packed");
    std::filesystem::create_directories(temporary_.path() / "bare");
    auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    environment.push_back("XDG_DATA_DIRS=" + (temporary_.path() / "bare").string() + ":" +
                          (temporary_.path() / "share").string() + ":/usr/local/share:/usr/share");
    environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    // The places that exist: the system's, /usr/local's when the rig has it, the user's, the system-wide
    // Flatpak exports when the rig has them, and the user's.
    ASSERT_TRUE(std::filesystem::is_directory("/usr/share/applications"));
    std::size_t places = 3;
    for (const char* folder :
         {"/usr/local/share/applications", "/var/lib/flatpak/exports/share/applications"})
        if (std::filesystem::is_directory(folder)) ++places;

    tree_ = AccessibleTree::connect(bus_.address());
    ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    Quorvane app(environment);
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    ASSERT_TRUE(awaitSetupWindowActive(desktop_));

    // A second launch opens the board; Ctrl+, the settings window. On App rules, "Add rule" opens the rule
    // editor, whose application menu ends with "Choose an application…".
    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    ASSERT_TRUE(pressWhenShown(desktop_, *tree_, "push button", "App rules"));
    ASSERT_TRUE(pressWhenShown(desktop_, *tree_, "push button", "Add rule"));
    // The menu, a pop-up the accessibility tree leaves out, takes the keys: Up picks its last entry.
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            if (!pressWhenShown(desktop_, *tree_, "push button", "Choose app…")) return false;
            desktop_.settle();
            desktop_.run("xdotool", {"key", "Up", "Return"});
            return desktop_.waitUntil([&] { return shown("Choose an app"); }, 5s);
        },
        30s))
        << "no file dialog";

    // The dialog shows the second data folder's entry, not the user's, and one place per folder.
    EXPECT_TRUE(desktop_.waitUntil([&] { return shown("org.example.Installed.desktop"); }, 20s))
        << "not opened in the data folders' applications folder";
    EXPECT_FALSE(shown("org.example.Mine.desktop"));
    std::vector<Element> sidebar;
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            sidebar = named("applications");
            return sidebar.size() == places;
        },
        10s))
        << sidebar.size() << " places named applications";

    // The last place is the user's Flatpak exports: clicked, it shows its entry; chosen, that entry's
    // application becomes the rule's.
    ASSERT_FALSE(sidebar.empty());
    const auto box = tree_->extents(sidebar.back().node);
    ASSERT_TRUE(box);
    const std::string x = std::to_string((*box)[0] + (*box)[2] / 2);
    const std::string y = std::to_string((*box)[1] + (*box)[3] / 2);
    ASSERT_TRUE(desktop_.run("xdotool", {"mousemove", "--sync", x, y, "click", "1"}));
    ASSERT_TRUE(desktop_.waitUntil([&] { return shown("org.example.Packed.desktop"); }, 10s))
        << "the place shows no entry";
    // Typed into the file name field, and Return.
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "alt+n"}));
    ASSERT_TRUE(desktop_.run("xdotool", {"type", "org.example.Packed.desktop"}));
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "Return"}));
    EXPECT_TRUE(desktop_.waitUntil(
        [&] { return findElement(tree_->walk(), "push button", "org.example.Packed").has_value(); }, 10s))
        << "the chosen application is not the rule's";
    if (HasFailure())
        for (const std::string& line : app.lines()) std::cerr << line << '\n';

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

}  // namespace
}  // namespace quorvane::x11test
