/*
 * Exercises the file helpers on a real temporary folder: creating a folder that only its owner can
 * use, reading a regular file up to a size limit, and removing leftover files. Each test sets up
 * entries of several kinds, such as files, folders, links and pipes, then checks both the returned
 * value and that whatever was refused is unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ApplicationFiles.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

// Uses lstat, so a link is described itself and not its target. A failed lookup gives 0, which
// cannot match the modes expected here. The mask drops the file type but keeps the set-id and
// sticky bits, so equality with 0700 rules those out too.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

TEST(CreatePrivateFolder, CreatesMissingFoldersWithOwnerOnlyAccess) {
    testing::TemporaryFolder temporary;
    const auto folder = temporary.path() / "share" / "com.ulvek.quorvane";
    // The function returns an error code, which converts to false on success.
    ASSERT_FALSE(createPrivateFolder(folder));
    // The missing parent "share" is created on the way and must be just as private as the folder
    // itself.
    for (const auto& created : {temporary.path() / "share", folder}) {
        EXPECT_TRUE(std::filesystem::is_directory(created));
        EXPECT_EQ(modeOf(created), 0700u) << created;
    }
    EXPECT_FALSE(createPrivateFolder(folder));  // already there
    EXPECT_EQ(createPrivateFolder("relative/folder"), std::errc::invalid_argument);
}

TEST(CreatePrivateFolder, TightensTheFolderItselfButNoParent) {
    testing::TemporaryFolder temporary;
    const auto folder = temporary.path() / "config" / "com.ulvek.quorvane";
    std::filesystem::create_directories(folder);
    // Modes are set with chmod because those from create_directories depend on the umask.
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);

    ASSERT_FALSE(createPrivateFolder(folder));

    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()), 0755u);
}

// Whatever is in the way stays as it was: a file is never taken for a folder or given a folder's mode.
TEST(CreatePrivateFolder, RefusesWhatIsNotAFolder) {
    testing::TemporaryFolder temporary;
    const auto file = temporary.path() / "file";
    std::ofstream(file) << "x";
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // The link's relative target is its own name, so following it never ends.
    std::filesystem::create_symlink("loop", temporary.path() / "loop");

    const struct {
        std::filesystem::path folder;
        std::error_code expected;
    } cases[] = {
        {file, std::make_error_code(std::errc::not_a_directory)},
        {file / "below", std::make_error_code(std::errc::not_a_directory)},
        {temporary.path() / "loop", std::make_error_code(std::errc::too_many_symbolic_link_levels)},
    };
    for (const auto& c : cases) EXPECT_EQ(createPrivateFolder(c.folder), c.expected) << c.folder;
    EXPECT_EQ(modeOf(file), 0644u);
}

TEST(ReadRegularFile, ReadsOnlyRegularFilesUpToTheLimit) {
    testing::TemporaryFolder temporary;
    const auto folder = temporary.path();
    std::ofstream(folder / "four") << "abcd";
    std::filesystem::create_symlink(folder / "four", folder / "link");
    // Opening a pipe without a writer normally blocks a reader, so the refusal has to come without
    // waiting for one.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder");
    // This device never reaches an end, so it has to be refused for its kind and not for its size.
    std::filesystem::create_symlink("/dev/zero", folder / "zero");

    constexpr auto follow = FinalLink::follow;
    constexpr auto refuse = FinalLink::refuse;
    const struct {
        const char* name;
        // The limit is inclusive: the four bytes of "four" are read with a limit of 4, while a
        // limit of 3 gives EFBIG and not a shortened text.
        std::uintmax_t limit;
        // Decides which check answers first: "zero" gives EINVAL when the link is followed to the
        // device, but ELOOP when links are refused.
        FinalLink links;
        int error;  // 0: the content "abcd"
    } cases[] = {
        {"four", 4, follow, 0},         {"link", 4, follow, 0},      {"four", 3, follow, EFBIG},
        {"pipe", 4, follow, EINVAL},    {"zero", 4, follow, EINVAL}, {"folder", 4, follow, EISDIR},
        {"missing", 4, follow, ENOENT}, {"four", 4, refuse, 0},      {"link", 4, refuse, ELOOP},
        {"zero", 4, refuse, ELOOP},     {"pipe", 4, refuse, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == refuse ? " refusing links" : ""));
        const auto read = readRegularFile(folder / c.name, c.limit, c.links);
        if (c.error == 0) {
            ASSERT_TRUE(read.hasValue());
            EXPECT_EQ(*read, "abcd");
        } else {
            ASSERT_FALSE(read.hasValue());
            // Equality of error codes includes the category, so the same number in the system
            // category would not match.
            EXPECT_EQ(read.error(), std::error_code(c.error, std::generic_category()));
        }
    }
}

// The predicate accepts four names, but `folder.tmp` and `link.tmp` are not regular files, so two
// are removed.
TEST(RemoveLeftoverFiles, RemovesOnlyAcceptedRegularFiles) {
    testing::TemporaryFolder temporary;
    const auto folder = temporary.path();
    for (const char* name : {"old.tmp", "other.tmp", "keep.json"}) std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "folder.tmp");
    std::filesystem::create_symlink(folder / "keep.json", folder / "link.tmp");

    const std::size_t removed =
        removeLeftoverFiles(folder, [](std::string_view name) { return name.ends_with(".tmp"); });

    EXPECT_EQ(removed, 2u);
    EXPECT_FALSE(std::filesystem::exists(folder / "old.tmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "other.tmp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "keep.json"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder.tmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.tmp"));
    // A missing folder counts as nothing to remove, even with a predicate that accepts every name.
    EXPECT_EQ(removeLeftoverFiles(folder / "missing", [](std::string_view) { return true; }), 0u);
}

}  // namespace
}  // namespace quorvane
