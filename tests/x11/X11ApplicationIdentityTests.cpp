#include <gtest/gtest.h>

#include <fstream>

#include "platform/x11/X11ApplicationIdentity.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

class X11ApplicationIdentityTest : public ::testing::Test {
protected:
    void install(const std::string& file, const std::string& text) {
        std::filesystem::create_directories((folder_.path() / file).parent_path());
        std::ofstream(folder_.path() / file) << text;
    }

    static std::string entry(const std::string& name, const std::string& more = "") {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + "\n" + more;
    }

    X11ApplicationIdentity identify(std::optional<std::string> applicationId,
                                    std::optional<X11WindowClass> windowClass) {
        return identifyApplication(321, applicationId, windowClass, entries_);
    }

    testing::TemporaryFolder folder_;
    DesktopEntryIndex entries_{{folder_.path()}, ""};
};

TEST_F(X11ApplicationIdentityTest, ReverseDomainIdentifiers) {
    struct Case {
        std::string_view identifier;
        bool valid;
    };
    const std::vector<Case> cases{
        {"org.example.App", true},
        {"org.gnome.Terminal", true},
        {"io.x_y-z.A1", true},
        {"single", false},
        {"org..App", false},
        {".org.App", false},
        {"org.App.", false},
        {"org.7zip.App", false},
        {"org.exa mple.App", false},
        {"org.example.Äpp", false},
        {"", false},
        {std::string(300, 'a') + ".b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isReverseDomainIdentifier(c.identifier), c.valid) << c.identifier;
    EXPECT_EQ(windowClassIdentifier("Photo Viewer.2"), "x11.Photo-Viewer-2");
    EXPECT_EQ(windowClassIdentifier("Gimp-2.10"), "x11.Gimp-2-10");
}

TEST_F(X11ApplicationIdentityTest, FirstRuleThatAppliesNamesTheApplication) {
    install("org.example.Editor.desktop", entry("Example Editor", "StartupWMClass=Editor\n"));
    install("firefox-esr.desktop", entry("Firefox ESR"));
    install("org.example.Hidden.desktop", entry("Hidden", "StartupWMClass=Ghost\nHidden=true\n"));
    struct Case {
        std::string what;
        std::optional<std::string> applicationId;
        std::optional<X11WindowClass> windowClass;
        X11ApplicationIdentity expected;
    };
    const std::vector<Case> cases{
        {"toolkit id",
         "org.example.Tool",
         X11WindowClass{"tool", "Tool"},
         {"org.example.Tool", true, "Tool"}},
        {"toolkit id with entry",
         "org.example.Editor",
         std::nullopt,
         {"org.example.Editor", true, "Example Editor"}},
        {"toolkit id without entry, class with one",
         "org.example.EditorApp",
         X11WindowClass{"editor", "Editor"},
         {"org.example.EditorApp", true, "Example Editor"}},
        {"unstable toolkit id", "tool", X11WindowClass{"tool", "Tool"}, {"x11.Tool", true, "Tool"}},
        {"entry by StartupWMClass",
         std::nullopt,
         X11WindowClass{"editor", "Editor"},
         {"org.example.Editor", true, "Example Editor"}},
        {"entry by file name, not reverse-DNS",
         std::nullopt,
         X11WindowClass{"Navigator", "Firefox-esr"},
         {"x11.Firefox-esr", true, "Firefox ESR"}},
        {"hidden entry", std::nullopt, X11WindowClass{"ghost", "Ghost"}, {"x11.Ghost", true, "Ghost"}},
        {"class only", std::nullopt, X11WindowClass{"xterm", "XTerm"}, {"x11.XTerm", true, "XTerm"}},
        {"nothing", std::nullopt, std::nullopt, {"unknown.321", false, std::nullopt}},
        {"empty class", std::nullopt, X11WindowClass{"", ""}, {"unknown.321", false, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(identify(c.applicationId, c.windowClass), c.expected) << c.what;
}

TEST_F(X11ApplicationIdentityTest, LaunchingFindsOnlyApplicationEntriesTheIdentifierNames) {
    install("org.example.Editor.desktop", entry("Editor"));
    install("debian-xterm.desktop", entry("XTerm", "StartupWMClass=XTerm\n"));
    install("vendor/tool.desktop", entry("Tool"));
    install("org.example.Link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    install("org.example.Gone.desktop", entry("Gone", "Hidden=true\n"));
    struct Case {
        std::string identifier;
        std::optional<std::string> entryId;
    };
    const std::vector<Case> cases{
        {"org.example.Editor", "org.example.Editor"},
        {"x11.XTerm", "debian-xterm"},
        {"x11.xterm", std::nullopt},  // the class is compared exactly
        {"x11.Vendor-tool", "vendor-tool"},
        {"vendor-tool", "vendor-tool"},
        {"org.example.Link", std::nullopt},
        {"org.example.Gone", std::nullopt},
        {"org.example.Missing", std::nullopt},
        {"../org.example.Editor", std::nullopt},
        {"org.example.Editor/../x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = desktopEntryForIdentifier(c.identifier, entries_);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.entryId) << c.identifier;
    }
}

}  // namespace
}  // namespace quorvane
