/*
 * Pins down the preferences store: a JSON file on disk, a simulated twin in memory, and the
 * conversion rules for reading values. The file tests set up a folder, construct a store on it,
 * and then compare three things: what the store answers, what lies on disk and what was logged.
 * Loading happens in the constructor, so files have to be arranged before the store is created.
 * Tests that loop over cases rebuild the folder and clear the log each round, because they count
 * files and log entries exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "platform/LogSinking.h"
#include "platform/linux/SystemUserDefaults.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimUserDefaults.h"
#include "support/TemporaryFolder.h"

namespace quorvane {
namespace {

using nlohmann::json;

// Binary mode keeps the bytes as they are, so the result can be compared with what was written. A
// file that cannot be opened reads as empty text.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Directory iteration has no defined order, so the names are sorted to make comparisons
// repeatable.
std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Declaration order matters here: the paths are built from the temporary folder, and the log scope
// takes the sink declared before it. The two folder levels below the temporary one are not
// created, so a test that needs them beforehand has to make them.
class SystemUserDefaultsTest : public ::testing::Test {
protected:
    testing::TemporaryFolder temporary;
    std::filesystem::path folder = temporary.path() / "config" / "com.ulvek.quorvane";
    std::filesystem::path file = folder / "defaults.json";
    std::shared_ptr<CaptureLogSink> log = std::make_shared<CaptureLogSink>();
    ScopedLogSink logScope{log};
};

TEST_F(SystemUserDefaultsTest, ValuesKeepTheirTypeAcrossARestart) {
    struct Case {
        std::string key;
        json value;
        json::value_t type;
    };
    // The last column is the type expected after reopening. A whole double is the delicate row:
    // written as 2 instead of 2.0 it would come back as an integer.
    const Case cases[] = {
        {"true", true, json::value_t::boolean},
        {"false", false, json::value_t::boolean},
        {"zero", 0, json::value_t::number_integer},
        {"negative", -7, json::value_t::number_integer},
        {"small unsigned", 5u,
         json::value_t::number_integer},  // kept as a signed integer: the file cannot tell
        {"huge unsigned", std::numeric_limits<std::uint64_t>::max(), json::value_t::number_unsigned},
        {"whole double", 2.0, json::value_t::number_float},
        {"double", 0.1, json::value_t::number_float},
        {"date", 726379200.123456, json::value_t::number_float},
        {"string", "menuBarAndDock", json::value_t::string},
        {"empty string", "", json::value_t::string},
        {"array", json::array({1, "a", false, 1.5}), json::value_t::array},
        {"object", json{{"step", 3}, {"done", true}}, json::value_t::object},
    };
    {
        // The block ends this store before the next one opens, so the values checked below have to
        // come from the file.
        SystemUserDefaults defaults(file);
        for (const auto& c : cases) defaults.setObject(c.key, c.value);
    }
    SystemUserDefaults reopened(file);
    for (const auto& c : cases) {
        const auto value = reopened.object(c.key);
        ASSERT_TRUE(value.has_value()) << c.key;
        // The library compares numbers across types, so 2 equals 2.0 and the value check below
        // would miss a changed type.
        EXPECT_EQ(value->type(), c.type) << c.key;
        EXPECT_EQ(*value, c.value) << c.key;
    }
    // Comparing arrays has the same blind spot for their elements, so one element's type is
    // checked by itself.
    EXPECT_EQ(reopened.object("array")->at(0).type(), json::value_t::number_integer);
    EXPECT_TRUE(log->entries().empty());
}

// Two layers are at work: stored values, which go to the file, and registered ones, which serve as
// a fallback in memory. The key notchboardEnabled goes through both: registered true, stored
// false, registered again as text, and finally removed from the stored layer.
TEST_F(SystemUserDefaultsTest, RegisteredDefaultsAnswerOnlyForAbsentKeysAndAreNeverWritten) {
    SystemUserDefaults defaults(file);
    defaults.registerDefaults({{"NSScrollPocketEnabled", false}, {"notchboardEnabled", true}});
    EXPECT_EQ(defaults.object("notchboardEnabled"), json(true));
    EXPECT_EQ(defaults.object("missing"), std::nullopt);

    defaults.setBool("notchboardEnabled", false);
    EXPECT_EQ(defaults.object("notchboardEnabled"), json(false));
    defaults.registerDefaults({{"notchboardEnabled", "registered later"}});
    EXPECT_EQ(defaults.object("notchboardEnabled"), json(false));  // a stored value wins

    defaults.setString("dockVisibility", "menuBarAndDock");
    defaults.removeObject("notchboardEnabled");
    // Removing the stored false uncovers the registered layer again, where the second registration
    // has replaced true.
    EXPECT_EQ(defaults.object("notchboardEnabled"), json("registered later"));

    // Comparing the whole document shows that neither the registered values nor the removed key
    // are in the file.
    EXPECT_EQ(json::parse(readText(file)), (json{{"dockVisibility", "menuBarAndDock"}}));
    SystemUserDefaults reopened(file);
    // Registration does not outlive the store object, so a new store has no answer until defaults
    // are registered with it again.
    EXPECT_EQ(reopened.object("notchboardEnabled"), std::nullopt);
    EXPECT_EQ(reopened.stringForKey("dockVisibility"), "menuBarAndDock");
}

TEST_F(SystemUserDefaultsTest, WrittenFileIsOwnerOnlyAndComplete) {
    SystemUserDefaults defaults(file);
    defaults.setBool("automationIsPaused", true);
    defaults.setObject("crashReportsAcknowledgedAt", 726379200.5);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits together with
    // setuid, setgid and sticky, so a stray special bit fails the test as well.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // Only the finished file is there: no temporary left behind, and it parses whole.
    EXPECT_EQ(fileNames(folder), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(json::parse(readText(file)),
              (json{{"automationIsPaused", true}, {"crashReportsAcknowledgedAt", 726379200.5}}));
}

TEST_F(SystemUserDefaultsTest, CorruptFileYieldsDefaultsIsMovedAsideAndIsReplacedByTheNextWrite) {
    // Covers a document cut off midway, valid JSON whose root is an array or a string, an empty
    // file, and bytes that are not valid UTF-8. The root has to be an object, so parsing
    // successfully is not sufficient.
    const std::string contents[] = {"{\"automationIsPaused\": tru", "[true]", "\"text\"", "", "\xFF\xFE{}"};
    for (const auto& content : contents) {
        // Clears away the previous round's corrupt copy and new file, which would otherwise break
        // the check for a single file.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(file, std::ios::binary) << content;
        // Whatever mode the file had, the kept copy is the owner's alone.
        std::filesystem::permissions(file, std::filesystem::perms::all);
        log->clear();

        SystemUserDefaults defaults(file);
        defaults.registerDefaults({{"notchboardEnabled", true}});
        EXPECT_EQ(defaults.object("automationIsPaused"), std::nullopt) << content;
        EXPECT_TRUE(defaults.boolForKey("notchboardEnabled")) << content;

        // Checked before any write: loading alone has renamed the unusable file and has not put a
        // new one in its place.
        const auto names = fileNames(folder);
        ASSERT_EQ(names.size(), 1u) << content;
        EXPECT_TRUE(names[0].starts_with("defaults.json.corrupt-")) << names[0];
        EXPECT_EQ(readText(folder / names[0]), content);
        struct stat info {};
        ASSERT_EQ(::stat((folder / names[0]).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << content;

        const auto entries = log->entries();
        ASSERT_EQ(entries.size(), 1u) << content;
        EXPECT_EQ(entries[0].category, "persistence");
        EXPECT_EQ(entries[0].level, LogLevel::error);
        // The log entry has to name the kept copy, so that someone reading the log can find the
        // old contents.
        EXPECT_NE(entries[0].message.find(names[0]), std::string::npos) << entries[0].message;

        // The next write starts a fresh document holding just this key. The registered default
        // stays out of it, and the copy set aside keeps its bytes.
        defaults.setBool("automationIsPaused", true);
        EXPECT_EQ(json::parse(readText(file)), (json{{"automationIsPaused", true}})) << content;
        EXPECT_EQ(readText(folder / names[0]), content);
    }
}

TEST_F(SystemUserDefaultsTest, FailedWriteIsLoggedAndTheValueStaysInMemory) {
    std::filesystem::create_directories(temporary.path());
    // A regular file in the place of a parent folder makes folder creation fail even for root,
    // which removed permissions would not ensure.
    std::ofstream(temporary.path() / "config") << "a file where the folder should be";
    SystemUserDefaults defaults(file);
    EXPECT_NO_THROW(defaults.setBool("automationIsPaused", true));
    // The setter changes memory even though saving failed, so the running program goes on with the
    // new value.
    EXPECT_TRUE(defaults.boolForKey("automationIsPaused"));
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].category, "persistence");
}

// Changes answer whether they reached the disk, so that a caller which must not lose a value can tell.
TEST_F(SystemUserDefaultsTest, ChangesAnswerWhetherTheyWereWritten) {
    std::filesystem::create_directories(temporary.path());
    SystemUserDefaults written(file);
    // An empty optional means the change reached the disk; otherwise it carries the error that
    // prevented it.
    EXPECT_EQ(written.setObject("a", 1), std::nullopt);
    EXPECT_EQ(written.removeObject("a"), std::nullopt);

    std::filesystem::remove_all(temporary.path() / "config");
    std::ofstream(temporary.path() / "config") << "a file where the folder should be";
    SystemUserDefaults blocked(file);
    EXPECT_EQ(blocked.setObject("a", 1), UserDefaultsFileError::cannotCreateFolder);
    // The failed set left the value in memory, so this removal is a real change whose write fails
    // for the same reason.
    EXPECT_EQ(blocked.removeObject("a"), UserDefaultsFileError::cannotCreateFolder);
}

// A document nested deeper than the limit is refused before anything walks it, and kept like any other
// unusable file; one at the limit loads.
TEST_F(SystemUserDefaultsTest, DeeplyNestedFileIsMovedAsideAsCorrupt) {
    // The outer object counts as a level of its own: nested(2) yields {"deep":[[]]}, which is
    // three deep.
    const auto nested = [](std::size_t arrays) {
        return "{\"deep\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    const std::size_t limit = SystemUserDefaults::maximumNestingDepth;
    // With the object included, limit - 1 arrays reach exactly the limit and load, while limit
    // arrays are one level over. The last case is far beyond it, to show that refusal does not
    // depend on recursing through the document.
    const struct {
        std::size_t arrays;
        bool loads;
    } cases[] = {{limit - 1, true}, {limit, false}, {100'000, false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.arrays);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(file, std::ios::binary) << nested(testCase.arrays);
        log->clear();

        SystemUserDefaults defaults(file);

        EXPECT_EQ(defaults.object("deep").has_value(), testCase.loads);
        if (testCase.loads) {
            EXPECT_TRUE(log->entries().empty());
            // A file that loads stays where it is and logs nothing, so the checks for a moved file
            // do not apply.
            continue;
        }
        const auto names = fileNames(folder);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("defaults.json.corrupt-")) << names[0];
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_NE(log->entries()[0].message.find("The preferences file is nested too deeply."),
                  std::string::npos)
            << log->entries()[0].message;
    }
}

// A pipe, a device or a huge file in the preferences file's place neither holds up nor floods the start: it
// is moved aside and the store starts empty.
TEST_F(SystemUserDefaultsTest, SpecialOrHugeFileIsMovedAsideWithoutBlocking) {
    // Each case defeats a plain open-and-read differently: opening a pipe for reading normally
    // blocks until a writer appears, /dev/zero has no end, and the last file is one byte too long.
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"named pipe without a writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
        {"regular file above the size limit",
         [&] {
             std::ofstream(file) << "{";
             // Extends the file to its final size without the test having to write that much data.
             std::filesystem::resize_file(file, SystemUserDefaults::maximumFileSize + 1);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        testCase.arrange();
        log->clear();

        // A store that waited on the pipe or read the device to its end would hang here instead of
        // failing a check.
        SystemUserDefaults defaults(file);

        EXPECT_EQ(defaults.object("anything"), std::nullopt);
        const auto names = fileNames(folder);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("defaults.json.corrupt-")) << names[0];
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_NE(log->entries()[0].message.find("The preferences file could not be read."),
                  std::string::npos);
        // The link itself was moved away, so this write creates a regular file of its own instead
        // of going through to the device.
        defaults.setBool("automationIsPaused", true);
        EXPECT_EQ(json::parse(readText(file)), (json{{"automationIsPaused", true}}));
    }
}

TEST_F(SystemUserDefaultsTest, ExistingFolderIsTightenedToOwnerOnly) {
    std::filesystem::create_directories(folder);
    // The mode given when a folder is created is filtered by the umask, so chmod sets the loose
    // starting modes exactly.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0755), 0);

    SystemUserDefaults defaults(file);
    defaults.setBool("automationIsPaused", true);

    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(folder.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);  // not ours to change
}

// Temporary files of interrupted writes are removed when the store starts; nothing else is.
TEST_F(SystemUserDefaultsTest, LoadRemovesOnlyLeftoverTemporaryFilesOfItsOwnWrites) {
    std::filesystem::create_directories(folder);
    std::ofstream(file) << R"({"automationIsPaused": true})";
    // The pattern is the preferences file's name, then ".tmp-", a number, a hyphen and another
    // number, with nothing after it.
    const std::vector<std::string> leftovers = {"defaults.json.tmp-4242-0", "defaults.json.tmp-1-17"};
    // Near misses, each breaking the pattern in one place: no second number, no first number, a
    // letter among the digits, a trailing suffix, another file's name, and a corrupt copy that has
    // to be kept.
    const std::vector<std::string> others = {
        "defaults.json.tmp-4242-",   "defaults.json.tmp--0",  "defaults.json.tmp-42a-0",
        "defaults.json.tmp-1-0.bak", "notes.json.tmp-4242-0", "defaults.json.corrupt-20260101T000000Z"};
    for (const std::string& name : leftovers) std::ofstream(folder / name) << "partial";
    for (const std::string& name : others) std::ofstream(folder / name) << "keep";

    SystemUserDefaults defaults(file);

    EXPECT_TRUE(defaults.boolForKey("automationIsPaused"));
    for (const std::string& name : leftovers) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : others) EXPECT_EQ(readText(folder / name), "keep") << name;
    const auto entries = log->entries();
    // Both removals share one entry that gives their number; two entries here would mean one per
    // file.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Removed 2 leftover temporary preferences files");
}

TEST_F(SystemUserDefaultsTest, LoggedPathsShowTheHomeFolderAsTilde) {
    std::filesystem::create_directories(folder);
    std::ofstream(file) << "not json";

    // The second argument is the folder to be shown as a tilde, so the test can use its temporary
    // folder as the home folder.
    SystemUserDefaults defaults(file, temporary.path());

    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    // Both paths in the message have to be shortened, so the full folder path must not occur
    // anywhere in it.
    EXPECT_EQ(entries[0].message.find(temporary.path().string()), std::string::npos) << entries[0].message;
    EXPECT_NE(entries[0].message.find("from ~/config/com.ulvek.quorvane/defaults.json: "), std::string::npos)
        << entries[0].message;
    EXPECT_NE(entries[0].message.find("Moved it to ~/config/com.ulvek.quorvane/defaults.json.corrupt-"),
              std::string::npos)
        << entries[0].message;
}

// One table fixes how a stored value answers all four typed readers, including values of another
// type. A mismatch yields false, no string or zero instead of an error.
TEST(UserDefaultsReading, ConvertsStoredValuesByTheReadingRules) {
    struct Case {
        std::string name;
        std::optional<json> stored;
        // Numbers are true unless zero, so 0.5 is true although it reads as integer 0. Text is
        // true for words such as "YES" and "true" and for non-zero numbers, so "-3" counts while
        // "000" and "maybe" do not.
        bool asBool;
        // Numbers are turned into text, and a whole double loses its fraction: 0.0 reads as "0".
        // Booleans, null, arrays and objects have no string form.
        std::optional<std::string> asString;
        // Fractions are cut towards zero, so -2.75 gives -2, and values too large for the type
        // stop at its maximum. Text is read up to the first character that does not fit: " 12.5kg"
        // gives 12 and "  +007" gives 7.
        std::int64_t asInteger;
        double asDouble;
    };
    constexpr auto maxInteger = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"absent", std::nullopt, false, std::nullopt, 0, 0},
        {"true", true, true, std::nullopt, 1, 1},
        {"false", false, false, std::nullopt, 0, 0},
        {"zero", 0, false, "0", 0, 0},
        {"two", 2, true, "2", 2, 2},
        {"negative", -1, true, "-1", -1, -1},
        {"huge unsigned", std::numeric_limits<std::uint64_t>::max(), true, "18446744073709551615", maxInteger,
         18446744073709551615.0},
        {"zero double", 0.0, false, "0", 0, 0},
        {"half", 0.5, true, "0.5", 0, 0.5},
        {"negative double", -2.75, true, "-2.75", -2, -2.75},
        {"huge double", 1e300, true, "1e+300", maxInteger, 1e300},
        {"YES", "YES", true, "YES", 0, 0},
        {"yes", "yes", true, "yes", 0, 0},
        {"true text", "true", true, "true", 0, 0},
        {"TRUE text", "TRUE", true, "TRUE", 0, 0},
        {"one text", "1", true, "1", 1, 1},
        {"signed zeros then digit", "  +007", true, "  +007", 7, 7},
        {"number text", " 12.5kg", true, " 12.5kg", 12, 12.5},
        {"NO", "NO", false, "NO", 0, 0},
        {"no", "no", false, "no", 0, 0},
        {"false text", "false", false, "false", 0, 0},
        {"zero text", "0", false, "0", 0, 0},
        {"zeros text", "000", false, "000", 0, 0},
        {"negative text", "-3", true, "-3", -3, -3},
        {"empty text", "", false, "", 0, 0},
        {"other text", "maybe", false, "maybe", 0, 0},
        {"null", nullptr, false, std::nullopt, 0, 0},
        {"array", json::array({true}), false, std::nullopt, 0, 0},
        {"object", json{{"a", true}}, false, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        // A new store for each row keeps the previous value out, and the absent row is made by
        // storing nothing at all.
        SimUserDefaults defaults;
        if (c.stored) defaults.setObject("key", *c.stored);
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool) << c.name;
        EXPECT_EQ(defaults.stringForKey("key"), c.asString) << c.name;
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger) << c.name;
        EXPECT_EQ(defaults.doubleForKey("key"), c.asDouble) << c.name;
    }
}

TEST(SimUserDefaults, StoresOnlyWhatWasSet) {
    SimUserDefaults defaults;
    defaults.registerDefaults({{"a", 1}});
    defaults.setObject("b", 2u);
    EXPECT_EQ(defaults.storedValues(), (UserDefaultsStoring::Values{{"b", 2}}));
    // The comparison above treats 2u and 2 as equal, so this line is what shows that the simulated
    // store also turns small unsigned values into signed ones.
    EXPECT_EQ(defaults.object("b")->type(), json::value_t::number_integer);
    EXPECT_EQ(defaults.integerForKey("a"), 1);
}

// The first two changes fail and leave the stored values alone: "b" does not become 2 and "kept"
// survives its removal. The third goes through, which gives the final pair.
TEST(SimUserDefaults, ScriptedFailuresStoreNothingThenWritesSucceedAgain) {
    SimUserDefaults defaults({{"kept", 1}});
    defaults.failNextWrites(2);
    EXPECT_EQ(defaults.setObject("b", 2), UserDefaultsFileError::cannotWrite);
    EXPECT_EQ(defaults.removeObject("kept"), UserDefaultsFileError::cannotWrite);
    EXPECT_EQ(defaults.setObject("b", 3), std::nullopt);
    EXPECT_EQ(defaults.storedValues(), (UserDefaultsStoring::Values{{"b", 3}, {"kept", 1}}));
    // Failed attempts count as well: two failures and one success make three, while the value
    // passed to the constructor adds nothing.
    EXPECT_EQ(defaults.writeCount(), 3);
}

}  // namespace
}  // namespace quorvane
