/*
 * Turns desktop files into entries, argument vectors and lookups by id or window class. The text
 * goes through parseDesktopEntry, which undoes the string escapes, and later through
 * execArguments, which undoes quoting and then field codes; the layers must come off in that
 * order. The XDG functions build folder lists from the environment. DesktopEntryIndex reads its
 * folders in order into one map, guarded by a mutex, and each public lookup refreshes that map
 * under the lock before reading it.
 */
#include "platform/linux/DesktopEntry.h"

#include <algorithm>
#include <system_error>

#include "platform/linux/TextFile.h"

namespace quorvane {
namespace {

// Folder times are kept at a coarse clock tick: two changes this close may carry the same time.
constexpr auto racyWindow = std::chrono::seconds(2);

// The result is a view into the caller's text. Carriage returns count as blanks, so files with
// CRLF line ends parse like others.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Undoes the escapes of a string value: \s \n \t \r \\.
std::string unescaped(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                result += ' ';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'r':
                result += '\r';
                break;
            case '\\':
                result += '\\';
                break;
            default:  // not an escape: kept as written
                // Keeping the backslash matters for Exec: a \" written there reaches execArguments
                // as both characters, which undoes it as part of the quoting.
                result += '\\';
                result += value[i];
                break;
        }
    }
    return result;
}

// The locale keys to try for a localised value, best first: lang_COUNTRY@MODIFIER, lang_COUNTRY,
// lang@MODIFIER, lang.
std::vector<std::string> localeKeys(std::string_view locale) {
    // The modifier is cut first because it follows the encoding. "de_DE.UTF-8@euro" splits into
    // "de", "_DE" and "@euro", separators kept, and gives de_DE@euro, de_DE, de@euro, de.
    std::string_view rest = locale;
    std::string modifier;
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        modifier = std::string(rest.substr(at));
        rest = rest.substr(0, at);
    }
    rest = rest.substr(0, rest.find('.'));
    std::string language(rest.substr(0, rest.find('_')));
    std::string country;
    if (const auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        country = std::string(rest.substr(underscore));
    }
    std::vector<std::string> keys;
    // Without keys the parser keeps the plain Name. "C.UTF-8" ends here too, its encoding being
    // cut already.
    if (language.empty() || language == "C" || language == "POSIX") return keys;
    if (!country.empty() && !modifier.empty()) keys.push_back(language + country + modifier);
    if (!country.empty()) keys.push_back(language + country);
    if (!modifier.empty()) keys.push_back(language + modifier);
    keys.push_back(language);
    return keys;
}

// Exact match: "True", "1" and an absent value all count as false.
bool isTrue(const std::string& value) {
    return value == "true";
}

// Folds ASCII letters alone, so the result does not depend on the process locale and UTF-8 bytes
// pass unchanged.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return result;
}

// A folder that is missing or unreadable gets the lowest time, so its later appearance changes the
// stamp and leads to a new read.
std::filesystem::file_time_type stampOf(const std::filesystem::path& folder) {
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(folder, error);
    return error ? std::filesystem::file_time_type::min() : stamp;
}

// The folders whose modification times tell whether the index is current: each folder and every folder
// below it.
std::vector<std::filesystem::path> watchedFolders(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> watched;
    for (const auto& folder : folders) {
        watched.push_back(folder);
        std::error_code error;
        // Subfolders are listed as well, because a file added to one changes that subfolder's time
        // and not its parent's.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error)) watched.push_back(it->path());
        }
    }
    return watched;
}

}  // namespace

// Gathers the whole group into a map before picking fields, so a localised name is found wherever
// it stands among the keys.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale) {
    const auto keys = localeKeys(locale);
    std::map<std::string, std::string, std::less<>> values;
    bool inGroup = false;
    bool sawGroup = false;
    std::size_t position = 0;
    // The bound includes the size so that the text's end is handled like a line end: for "a\nb"
    // the lines start at 0 and 2, then position becomes 4 and the loop stops.
    while (position <= text.size()) {
        const std::size_t end = std::min(text.find('\n', position), text.size());
        const std::string_view line = trimmed(text.substr(position, end - position));
        position = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Stopping at the next header keeps the Name or Exec of a later group, such as an
            // action's, from filling in for one missing here.
            if (sawGroup && inGroup) break;  // the entry's group ended
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The split is at the first equals sign, so "Exec=env A=1 app" keeps "env A=1 app" as its
        // value. emplace leaves an existing key alone: the first of repeated keys wins.
        values.emplace(std::string(trimmed(line.substr(0, equals))),
                       unescaped(trimmed(line.substr(equals + 1))));
    }
    if (!sawGroup) return std::nullopt;

    const auto value = [&](std::string_view key) -> std::optional<std::string> {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    DesktopEntry entry;
    entry.type = value("Type").value_or("");
    entry.name = value("Name").value_or("");
    // The keys run from best to weakest, so the first hit ends the search; with no hit the plain
    // Name stays.
    for (const auto& key : keys) {
        if (auto localised = value("Name[" + key + "]")) {
            entry.name = std::move(*localised);
            break;
        }
    }
    entry.exec = value("Exec").value_or("");
    // These stay optional, so an absent key can be told from an empty one; Type, Name and Exec
    // above become empty strings when absent.
    entry.tryExec = value("TryExec");
    entry.workingFolder = value("Path");
    entry.startupWMClass = value("StartupWMClass");
    entry.icon = value("Icon");
    entry.terminal = isTrue(value("Terminal").value_or(""));
    entry.hidden = isTrue(value("Hidden").value_or(""));
    return entry;
}

std::string_view message(ExecLineError error) {
    switch (error) {
        case ExecLineError::empty:
            return "The desktop entry names no program to run.";
        case ExecLineError::unterminatedQuote:
            return "The desktop entry's command line has an unterminated quote.";
    }
    return "The desktop entry's command line is not valid.";
}

// Arguments are split before codes are expanded, so an expansion containing blanks stays one
// argument: "app --title %c" with the name "Text Editor" gives three arguments, the last being
// "Text Editor".
Expected<std::vector<std::string>, ExecLineError> execArguments(const DesktopEntry& entry) {
    // Quoting first: double quotes group, and inside them a backslash escapes " ` $ and itself.
    std::vector<std::string> quoted;
    std::string current;
    bool inQuotes = false;
    // Kept apart from whether `current` is empty, so that a bare pair of quotes still makes an
    // empty argument. Quotes within a word join it: a"b c"d becomes "ab cd".
    bool inArgument = false;
    const std::string& line = entry.exec;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            // Before any other character the backslash is an ordinary one and is kept, as it is
            // outside quotes.
            if (c == '\\' && i + 1 < line.size() &&
                std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) {
                current += line[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) quoted.push_back(std::exchange(current, {}));
            inArgument = false;
        } else {
            inArgument = true;
            if (c == '"') {
                inQuotes = true;
            } else {
                current += c;
            }
        }
    }
    if (inQuotes) return Unexpected{ExecLineError::unterminatedQuote};
    if (inArgument) quoted.push_back(std::move(current));

    // Then field codes. No files or URLs are passed, so the codes that stand for them go.
    std::vector<std::string> arguments;
    for (const auto& argument : quoted) {
        static constexpr std::string_view dropped[] = {"%f", "%F", "%u", "%U", "%d",
                                                       "%D", "%n", "%N", "%v", "%m"};
        // The whole argument must be the code for it to go. In "--file=%f" just the code vanishes
        // below, leaving "--file=".
        if (std::find(std::begin(dropped), std::end(dropped), argument) != std::end(dropped)) continue;
        if (argument == "%i") {
            // %i becomes two arguments, or none without an icon, which is why it is handled before
            // the expansion inside an argument.
            if (entry.icon && !entry.icon->empty()) {
                arguments.emplace_back("--icon");
                arguments.push_back(*entry.icon);
            }
            continue;
        }
        std::string expanded;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            // A lone percent sign at the end is kept as text.
            if (argument[i] != '%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            // Inserted text is not scanned again, so a percent sign in the entry's name stays
            // literal. "100%%" becomes "100%".
            switch (argument[++i]) {
                case '%':
                    expanded += '%';
                    break;
                case 'c':
                    expanded += entry.name;
                    break;
                case 'k':
                    // parseDesktopEntry leaves `file` empty; the index fills it in. For an entry
                    // straight from the parser %k therefore expands to nothing.
                    expanded += entry.file.string();
                    break;
                default:  // a code with nothing to stand for here
                    break;
            }
        }
        arguments.push_back(std::move(expanded));
    }
    // Tested after expansion, since an Exec of just "%f" has an argument until the codes are
    // removed. An empty program name is refused as well.
    if (arguments.empty() || arguments.front().empty()) return Unexpected{ExecLineError::empty};
    return arguments;
}

namespace {

bool isAbsolutePath(const std::optional<std::string>& value) {
    return value && !value->empty() && std::filesystem::path(*value).is_absolute();
}

// $XDG_DATA_HOME, else ~/.local/share; none when neither is an absolute path.
std::optional<std::filesystem::path> xdgDataHome(const EnvironmentLookup& environment,
                                                 const std::filesystem::path& home) {
    // A relative $XDG_DATA_HOME is treated like an unset one and falls through to the home folder.
    if (const auto dataHome = environment("XDG_DATA_HOME"); isAbsolutePath(dataHome))
        return std::filesystem::path(*dataHome);
    if (home.is_absolute()) return home / ".local/share";
    return std::nullopt;
}

// The absolute entries of $XDG_DATA_DIRS (default /usr/local/share:/usr/share), each with "applications".
std::vector<std::filesystem::path> xdgDataDirApplicationFolders(const EnvironmentLookup& environment) {
    std::vector<std::filesystem::path> folders;
    std::string dataDirs = environment("XDG_DATA_DIRS").value_or("");
    // Unset and empty both take the default. A list holding nothing but relative entries does not,
    // and yields no folders.
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    std::size_t position = 0;
    while (position <= dataDirs.size()) {
        const std::size_t end = std::min(dataDirs.find(':', position), dataDirs.size());
        const std::string folder = dataDirs.substr(position, end - position);
        // Empty pieces fail the test too: "/a::/b" splits into "/a", "" and "/b", and the middle
        // one is skipped.
        if (isAbsolutePath(folder)) folders.emplace_back(std::filesystem::path(folder) / "applications");
        position = end + 1;
    }
    return folders;
}

}  // namespace

// The order carries meaning: an index built on this list keeps the first entry for an id, so the
// user's own file overrides the system's.
std::vector<std::filesystem::path> xdgApplicationFolders(const EnvironmentLookup& environment,
                                                         const std::filesystem::path& home) {
    std::vector<std::filesystem::path> folders;
    if (const auto dataHome = xdgDataHome(environment, home)) folders.push_back(*dataHome / "applications");
    for (auto& folder : xdgDataDirApplicationFolders(environment)) folders.push_back(std::move(folder));
    return folders;
}

ApplicationFolders desktopEntryChooserFolders(
    const EnvironmentLookup& environment, const std::filesystem::path& home,
    const std::function<bool(const std::filesystem::path&)>& isFolder) {
    const std::filesystem::path system = "/usr/share/applications";
    // The start folder keeps this value, without being tested by `isFolder`, when no folder of the
    // list passes.
    ApplicationFolders folders{system, {}};
    for (const auto& folder : xdgDataDirApplicationFolders(environment)) {
        if (isFolder(folder)) {
            folders.start = folder;
            break;
        }
    }
    std::vector<std::filesystem::path> places{system, "/usr/local/share/applications"};
    const auto dataHome = xdgDataHome(environment, home);
    if (dataHome) places.push_back(*dataHome / "applications");
    places.emplace_back("/var/lib/flatpak/exports/share/applications");
    if (dataHome) places.push_back(*dataHome / "flatpak/exports/share/applications");
    // Filtering keeps the order built above. Without a data home the user's two places were not
    // added at all.
    for (auto& place : places)
        if (isFolder(place)) folders.places.push_back(std::move(place));
    return folders;
}

// A variable set to the empty string counts as unset: an empty LC_ALL with LANG "de_DE.UTF-8"
// gives the latter.
std::string messagesLocale(const EnvironmentLookup& environment) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = environment(name); value && !value->empty()) return *value;
    }
    return {};
}

// Touches no folder; the first lookup does the reading, as `loaded_` starts false.
DesktopEntryIndex::DesktopEntryIndex(std::vector<std::filesystem::path> folders, std::string locale)
    : folders_(std::move(folders)), locale_(std::move(locale)) {}

// The caller must hold `mutex_`. The stamps are taken before any file is read, so a change made
// during the read leaves an older stamp behind and the next call reads again.
void DesktopEntryIndex::refreshLocked() {
    std::vector<std::filesystem::file_time_type> stamps;
    const auto watched = watchedFolders(folders_);
    stamps.reserve(watched.size());
    for (const auto& folder : watched) stamps.push_back(stampOf(folder));
    // Comparing the whole lists also notices a different number of watched folders.
    if (loaded_ && !racy_ && stamps == stamps_) return;
    const auto now = std::filesystem::file_time_type::clock::now();
    // With a folder changed at second 100, a read at 101 finds 100 > 99 and sets the flag, so the
    // next lookup reads again even with equal stamps. A read at 103 finds 100 > 101 false and
    // clears it.
    racy_ = std::any_of(stamps.begin(), stamps.end(),
                        [&](const auto& stamp) { return stamp > now - racyWindow; });

    entries_.clear();
    for (const auto& folder : folders_) {
        std::error_code error;
        // A folder that cannot be opened sets `error`, so the loop body never runs and the next
        // folder follows.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const auto& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(error)) continue;
            // The id comes from the path below the folder: foo/bar.desktop becomes foo/bar, then
            // foo-bar. Just the last extension goes, so org.example.App.desktop keeps its dots.
            std::string id = path.lexically_relative(folder).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            // Hidden entries are in the map too, so a user's "Hidden=true" file masks the system's
            // entry of that id. A file that cannot be read or parsed does not take the id, leaving
            // it to a later folder.
            if (entries_.contains(id)) continue;  // an earlier folder has it
            const auto text = readTextFile(path);
            if (!text) continue;
            auto entry = parseDesktopEntry(*text, locale_);
            if (!entry) continue;
            entry->id = id;
            entry->file = path;
            entries_.emplace(std::move(id), std::move(*entry));
        }
    }
    stamps_ = std::move(stamps);
    loaded_ = true;
}

// Returns a copy, which stays valid when a later refresh clears the map.
std::optional<DesktopEntry> DesktopEntryIndex::entry(std::string_view id) {
    const std::lock_guard lock(mutex_);
    refreshLocked();
    const auto found = entries_.find(id);
    if (found == entries_.end() || found->second.hidden) return std::nullopt;
    return found->second;
}

// A StartupWMClass match returns at once, while an id match is merely remembered, because a later
// entry may still match the stronger way. For class "Foo", an entry "zed" with StartupWMClass=Foo
// wins over the entry "foo". Within each kind the first in id order wins.
std::optional<DesktopEntry> DesktopEntryIndex::entryForWindowClass(std::string_view instance,
                                                                   std::string_view className) {
    const std::lock_guard lock(mutex_);
    refreshLocked();
    const DesktopEntry* byId = nullptr;
    for (const auto& [id, entry] : entries_) {
        if (entry.hidden) continue;
        // Empty names are left out of the comparison, or a window without a class would match an
        // entry with an empty StartupWMClass.
        if (entry.startupWMClass && ((!className.empty() && *entry.startupWMClass == className) ||
                                     (!instance.empty() && *entry.startupWMClass == instance))) {
            return entry;
        }
        const std::string name = lowered(id);
        if (byId == nullptr && ((!className.empty() && name == lowered(className)) ||
                                (!instance.empty() && name == lowered(instance)))) {
            // The pointer into the map stays good because the lock is held until the copy is
            // returned.
            byId = &entry;
        }
    }
    if (byId != nullptr) return *byId;
    return std::nullopt;
}

std::vector<DesktopEntry> DesktopEntryIndex::entries() {
    const std::lock_guard lock(mutex_);
    refreshLocked();
    std::vector<DesktopEntry> all;
    // The map is sorted by its key, which gives the order by id without a sort.
    for (const auto& [id, entry] : entries_) {
        if (!entry.hidden) all.push_back(entry);
    }
    return all;
}

}  // namespace quorvane
