/*
 * Holds the built-in projects and symbol names, the rules a single project must meet, and its
 * sorting and JSON form. Decoding copies the fields without applying those rules, so validate has
 * to be called separately on what was read. It sees one project at a time and cannot notice two
 * projects with the same shortcut or order. The built-in tables are created on first use and
 * handed out by reference.
 */
#include "model/VirtualProject.h"

#include <algorithm>

#include "model/JsonCoding.h"
#include "model/UnicodeText.h"

namespace quorvane {
namespace {

constexpr std::size_t kMaximumNameLength = 80;
constexpr std::uint32_t kKeyCodeLimit = 128;
// Counted in user-perceived characters, not bytes, as is the name length.
constexpr std::size_t kMaximumKeyEquivalentLength = 8;

constexpr ShortcutModifiers kControlOption = ShortcutModifiers::control() | ShortcutModifiers::option();

// At least one modifier, and no bit above the function bit.
bool hasValidModifiers(ShortcutModifiers modifiers) {
    // The defined bits run without a gap from 1 to 16, so one comparison with 32 rules out every
    // higher bit: 1 to 31 pass, while 0 and 32 fail.
    return !modifiers.isEmpty() && modifiers.rawValue < 2 * ShortcutModifiers::functionBit;
}

bool isValidShortcut(const ShortcutChord& chord) {
    // A key equivalent of only a space, tab or return is blank and so refused, whereas a
    // function-key character such as U+F700 is not white space and passes.
    return chord.keyCode < kKeyCodeLimit && hasValidModifiers(chord.modifiers) &&
           !isBlank(chord.keyEquivalent) &&
           characterCount(chord.keyEquivalent) <= kMaximumKeyEquivalentLength;
}

}  // namespace

const std::set<std::string, std::less<>>& VirtualProject::allowedSymbolNames() {
    static const std::set<std::string, std::less<>> names{
        "graduationcap.fill", "hammer.fill", "house.fill",          "briefcase.fill", "book.fill",
        "desktopcomputer",    "folder.fill", "gamecontroller.fill", "heart.fill",     "music.note",
        "paintpalette.fill",  "person.fill", "star.fill",           "terminal.fill",
    };
    return names;
}

const std::vector<VirtualProject>& VirtualProject::defaultProjects() {
    // The sort orders 0 to 2 match the positions in the list, so it is already sorted.
    static const std::vector<VirtualProject> projects{
        {ProjectID{"school"}, "School", "graduationcap.fill", ProjectColor::blue,
         ShortcutChord{18, kControlOption, "1"}, 0},
        {ProjectID{"development"}, "Development", "hammer.fill", ProjectColor::indigo,
         ShortcutChord{19, kControlOption, "2"}, 1},
        {ProjectID{"personal"}, "Personal", "house.fill", ProjectColor::orange,
         ShortcutChord{20, kControlOption, "3"}, 2},
    };
    return projects;
}

const std::unordered_map<ProjectID, ShortcutChord>& VirtualProject::legacyDefaultShortcuts() {
    // Key codes and texts equal those in defaultProjects; only the modifiers differ, 2 here
    // against 6 there, so an old chord never compares equal to its new default.
    static const std::unordered_map<ProjectID, ShortcutChord> shortcuts{
        {ProjectID{"school"}, ShortcutChord{18, ShortcutModifiers::option(), "1"}},
        {ProjectID{"development"}, ShortcutChord{19, ShortcutModifiers::option(), "2"}},
        {ProjectID{"personal"}, ShortcutChord{20, ShortcutModifiers::option(), "3"}},
    };
    return shortcuts;
}

std::optional<WorkspaceValidationError> VirtualProject::validate() const {
    // Trimming serves the check only and the stored name keeps its spaces: 80 letters with two
    // leading spaces pass. The name is measured after the blank test, and a project without a
    // shortcut skips the chord rules.
    const std::string_view trimmedName = trimmingWhitespaceAndNewlines(name);
    const bool valid = !isBlank(id.rawValue) && !trimmedName.empty() &&
                       characterCount(trimmedName) <= kMaximumNameLength &&
                       allowedSymbolNames().contains(symbolName) && sortOrder >= 0 &&
                       (!shortcut || isValidShortcut(*shortcut));
    if (valid) return std::nullopt;
    // Every broken rule gives this same error, so the caller learns which project failed but not
    // why.
    return WorkspaceValidationError::invalidProjectDefinition(id);
}

void sortProjectsBySortOrder(std::vector<VirtualProject>& projects) {
    std::ranges::stable_sort(projects, {}, &VirtualProject::sortOrder);
}

Json toJson(const VirtualProject& project) {
    Json json = Json::object();
    json["id"] = toJson(project.id);
    json["name"] = project.name;
    json["symbolName"] = project.symbolName;
    json["color"] = toJson(project.color);
    setOptional(json, "shortcut", project.shortcut);
    json["sortOrder"] = project.sortOrder;
    return json;
}

void decode(const JsonReader& reader, VirtualProject& project) {
    // The keys must stay the same as in toJson. A negative sortOrder or an unlisted symbolName is
    // not refused here but by validate.
    project.id = reader.get<ProjectID>("id");
    project.name = reader.get<std::string>("name");
    project.symbolName = reader.get<std::string>("symbolName");
    project.color = reader.get<ProjectColor>("color");
    project.shortcut = reader.getOptional<ShortcutChord>("shortcut");
    project.sortOrder = reader.get<std::int64_t>("sortOrder");
}

}  // namespace quorvane
