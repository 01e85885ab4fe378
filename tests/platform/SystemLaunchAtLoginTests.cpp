/*
 * Tests the autostart entry behind "launch at login": writing it, reading its state back, removing
 * it and choosing the program it starts. Everything happens in temporary folders passed in as the
 * user's and the system's autostart folders, so the real ones stay untouched. The state comes from
 * the entry file itself, which lets tests write that file by hand and then ask for the status.
 * Registering and unregistering answer with an error code, which is false on success, hence the
 * many EXPECT_FALSE checks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/SystemLaunchAtLogin.h"
#include "platform/linux/TextFile.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

std::error_code unregister(SystemLaunchAtLogin& item) {
    ManualExecutor main;
    auto result = std::make_error_code(std::errc::interrupted);  // kept when the task never ends
    // The pointers are parameters, not captures: a coroutine copies its parameters into its frame,
    // while captures would die with this temporary lambda before the task runs. Both targets
    // outlive the task, as the executor is drained before the function returns.
    spawn(main, [](SystemLaunchAtLogin* item, std::error_code* result) -> Task<void> {
        *result = co_await item->unregisterItem();
    }(&item, &result));
    main.runUntilIdle();
    return result;
}

TEST(SystemLaunchAtLogin, TheExecLineReadsBackAsTheSameProgram) {
    // Each path holds characters that mean something in an Exec line: spaces, quotes, percent
    // codes, dollar signs, backquotes, backslashes and line breaks. Left unescaped, they would
    // split the path, expand it or end the line early.
    const char* const paths[] = {
        "/opt/quorvane/bin/quorvane",           "/home/a b/My Apps/quorvane",
        "/tmp/\"quoted\" 'single'/quorvane",    "/tmp/100% sure/%f %%u/quorvane",
        "/tmp/$HOME/`id`/back\\slash/quorvane", "/tmp/tab\there/line\nfeed/ lead and trail /quorvane",
    };
    for (const char* executable : paths) {
        SCOPED_TRACE(executable);
        testing::TemporaryFolder folder;
        SystemLaunchAtLogin item(folder.path() / "autostart", {}, executable);
        // The autostart folder doesn't exist yet, so registering has to create it.
        ASSERT_FALSE(item.registerItem());
        EXPECT_EQ(item.status(), LaunchAtLoginStatus::enabled);

        const auto text = readTextFile(item.entryFile());
        ASSERT_TRUE(text);
        const auto entry = parseDesktopEntry(*text, "");
        ASSERT_TRUE(entry);
        const auto arguments = execArguments(*entry);
        ASSERT_TRUE(arguments);
        // One argument equal to the path shows that nothing was split off, expanded or trimmed.
        EXPECT_EQ(*arguments, std::vector<std::string>{executable});
    }
}

TEST(SystemLaunchAtLogin, IsEnabledOnlyByAVisibleEntryNamingThisProgram) {
    const struct {
        const char* name;
        const char* content;  // null: no file
        LaunchAtLoginStatus expected;
    } cases[] = {
        {"no entry", nullptr, LaunchAtLoginStatus::notRegistered},
        {"ours", "[Desktop Entry]\nType=Application\nExec=/usr/bin/quorvane\n", LaunchAtLoginStatus::enabled},
        {"ours hidden", "[Desktop Entry]\nExec=/usr/bin/quorvane\nHidden=true\n",
         LaunchAtLoginStatus::notRegistered},
        {"another program", "[Desktop Entry]\nExec=/usr/bin/other\n", LaunchAtLoginStatus::notRegistered},
        {"no group", "Exec=/usr/bin/quorvane\n", LaunchAtLoginStatus::notRegistered},
        {"unterminated quote", "[Desktop Entry]\nExec=\"/usr/bin/quorvane\n",
         LaunchAtLoginStatus::notRegistered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        SystemLaunchAtLogin item(folder.path(), {}, "/usr/bin/quorvane");
        // The temporary folder itself serves as the autostart folder, so it already exists and the
        // file can be written without registering first.
        if (c.content != nullptr) std::ofstream(item.entryFile()) << c.content;
        EXPECT_EQ(item.status(), c.expected);
    }
}

TEST(SystemLaunchAtLogin, UnregisterRemovesTheEntryOrHidesOneASystemEntryWouldStart) {
    testing::TemporaryFolder folder;
    const auto user = folder.path() / "user";
    const auto quiet = folder.path() / "quiet";
    const auto system = folder.path() / "system";
    // The user folder isn't made here, as registering creates it. The three objects below share
    // it, and the first two leave no entry behind, so each starts from a clean state.
    for (const auto& f : {quiet, system}) std::filesystem::create_directories(f);
    std::ofstream(quiet / "com.ulvek.quorvane.desktop") << "[Desktop Entry]\nExec=/x\nHidden=true\n";
    std::ofstream(system / "com.ulvek.quorvane.desktop") << "[Desktop Entry]\nExec=/usr/bin/quorvane\n";

    // The system folder given here doesn't exist, so no other entry could start the program and
    // deleting our own is enough.
    SystemLaunchAtLogin removed(user, {system / "missing"}, "/usr/bin/quorvane");
    ASSERT_FALSE(removed.registerItem());
    EXPECT_FALSE(unregister(removed));
    EXPECT_FALSE(std::filesystem::exists(removed.entryFile()));
    EXPECT_FALSE(unregister(removed)) << "nothing to remove is no failure";

    // The first system folder holding the name decides: a hidden one there starts nothing.
    SystemLaunchAtLogin shadowed(user, {quiet, system}, "/usr/bin/quorvane");
    ASSERT_FALSE(shadowed.registerItem());
    // The live entry in the second folder doesn't count because the hidden one comes first, so our
    // file is deleted rather than replaced by a hidden one.
    EXPECT_FALSE(unregister(shadowed));
    EXPECT_FALSE(std::filesystem::exists(shadowed.entryFile()));

    SystemLaunchAtLogin hidden(user, {system}, "/usr/bin/quorvane");
    ASSERT_FALSE(hidden.registerItem());
    // Here deleting our file would bring the live system entry back into force, so an entry with
    // Hidden set stays in the user folder to override it.
    EXPECT_FALSE(unregister(hidden));
    const auto entry = parseDesktopEntry(readTextFile(hidden.entryFile()).value_or(""), "");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->hidden);
    EXPECT_EQ(hidden.status(), LaunchAtLoginStatus::notRegistered);
}

TEST(SystemLaunchAtLogin, AFileInPlaceOfTheFolderAnswersNotADirectory) {
    testing::TemporaryFolder folder;
    // A file where the autostart folder should be fails for every user.
    std::ofstream(folder.path() / "file") << "x";
    SystemLaunchAtLogin blocked(folder.path() / "file", {}, "/usr/bin/quorvane");
    // Two error codes are equal only if their categories match too, so the answer must be in the
    // generic category and not just carry the same number.
    EXPECT_EQ(blocked.registerItem(), std::make_error_code(std::errc::not_a_directory));
}

TEST(SystemLaunchAtLogin, AReadOnlyFolderAnswersPermissionDenied) {
    testing::TemporaryFolder folder;
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const auto readOnly = folder.path() / "read-only";
    std::filesystem::create_directory(readOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    SystemLaunchAtLogin item(readOnly, {}, "/usr/bin/quorvane");
    EXPECT_EQ(item.registerItem(), std::make_error_code(std::errc::permission_denied));
    // The failed attempt must not leave an entry that reads as enabled.
    EXPECT_EQ(item.status(), LaunchAtLoginStatus::notRegistered);
    ::chmod(readOnly.c_str(), 0755);
}

TEST(SystemLaunchAtLogin, SystemAutostartFoldersFollowXdgConfigDirs) {
    // Stands in for the environment lookup: it ignores the name asked for and returns the given
    // value, so the process environment stays unchanged.
    const auto folders = [](std::optional<std::string> value) {
        return xdgSystemAutostartFolders([&](std::string_view) { return value; });
    };
    EXPECT_EQ(folders(std::nullopt), std::vector<std::filesystem::path>{"/etc/xdg/autostart"});
    EXPECT_EQ(folders(""), std::vector<std::filesystem::path>{"/etc/xdg/autostart"});
    // Order is kept, the relative item is dropped, and the slash ending "/b/" isn't doubled.
    EXPECT_EQ(folders("/a:relative:/b/"),
              (std::vector<std::filesystem::path>{"/a/autostart", "/b/autostart"}));
}

// "Launch at login" starts the installed program when there is one, not the build it was turned on from.
TEST(SystemLaunchAtLogin, TheEntryStartsTheFirstInstalledProgramElseTheRunningOne) {
    testing::TemporaryFolder folder;
    // The mode is set by a separate chmod because a stream creates files without execute bits.
    const auto file = [&](const std::string& name, mode_t mode) {
        const auto path = folder.path() / name;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
        return path;
    };
    const auto system = file("system", 0755);
    const auto user = file("user", 0755);
    const auto notExecutable = file("plain", 0644);
    const auto missing = folder.path() / "missing";
    std::filesystem::create_directories(folder.path() / "folder");
    const auto aFolder = folder.path() / "folder";
    // This path need not exist: the running program is the fallback and is returned as given.
    const std::filesystem::path running = "/build/run/quorvane";
    struct Case {
        std::vector<std::filesystem::path> installed;
        std::filesystem::path expected;
    };
    // Earlier paths win, but a missing file or a folder is passed over. With {missing, user} the
    // second is taken, and with {missing} alone the running program is.
    const std::vector<Case> cases{
        {{system, user}, system}, {{missing, user}, user}, {{aFolder, user}, user},
        {{missing}, running},     {{}, running},
    };
    for (const Case& c : cases) EXPECT_EQ(launchAtLoginProgram(c.installed, running), c.expected);
    // A file without an execute bit is no program, to root either.
    EXPECT_EQ(launchAtLoginProgram({notExecutable, user}, running), user);

    // The system-wide path comes before the one in the home folder, so it wins when both are
    // installed.
    EXPECT_EQ(
        installedProgramPaths("/home/someone"),
        (std::vector<std::filesystem::path>{"/usr/local/bin/quorvane", "/home/someone/.local/bin/quorvane"}));
    EXPECT_EQ(installedProgramPaths(""), std::vector<std::filesystem::path>{"/usr/local/bin/quorvane"});
}

}  // namespace
}  // namespace quorvane
