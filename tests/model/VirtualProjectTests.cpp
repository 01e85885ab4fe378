/*
 * Checks project definitions and shortcut chords: content validation, the display and registration
 * forms of a chord, sorting, and JSON coding. Decoding and validation are separate steps. Decoding
 * refuses a missing key or an unknown colour, while a decoded project with an unknown symbol or a
 * negative order is caught once validate runs. Tables of cases drive the larger tests, with
 * SCOPED_TRACE naming the failing row.
 */
#include "model/VirtualProject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/JsonRoundTrip.h"

namespace quorvane {
namespace {

using testing::decodingError;
using testing::expectExactRoundTrip;

VirtualProject validProject() {
    return {ProjectID{"work"},
            "Work",
            "briefcase.fill",
            ProjectColor::green,
            ShortcutChord{40, ShortcutModifiers::command() | ShortcutModifiers::shift(), "k"},
            3};
}

std::string repeatedPiece(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

struct ProjectValidationCase {
    std::string name;
    std::function<void(VirtualProject&)> change;
    bool valid;
};

TEST(VirtualProjectTest, ValidatesEveryRuleOfAProjectDefinition) {
    // Limits are tested in pairs on either side of the edge: 80 and 81 characters, order 0 and -1,
    // key codes 127 and 128. For modifiers, 31 has the five lowest bits set and passes, while 0
    // and 32 fail.
    const ProjectValidationCase cases[] = {
        {"unchanged", [](VirtualProject&) {}, true},
        {"80 characters inside spaces",
         [](VirtualProject& p) { p.name = "  " + repeatedPiece("a", 80) + "\n"; }, true},
        {"81 characters", [](VirtualProject& p) { p.name = repeatedPiece("a", 81); }, false},
        // Counted as user-perceived characters: e + combining acute is one character.
        {"80 composed characters", [](VirtualProject& p) { p.name = repeatedPiece("e\u0301", 80); }, true},
        {"blank name", [](VirtualProject& p) { p.name = " \t\u00A0"; }, false},
        {"blank id", [](VirtualProject& p) { p.id = ProjectID{"   "}; }, false},
        {"unknown symbol", [](VirtualProject& p) { p.symbolName = "rocket.fill"; }, false},
        {"symbol with trailing space", [](VirtualProject& p) { p.symbolName = "house.fill "; }, false},
        {"order -1", [](VirtualProject& p) { p.sortOrder = -1; }, false},
        {"order 0", [](VirtualProject& p) { p.sortOrder = 0; }, true},
        {"no modifier", [](VirtualProject& p) { p.shortcut->modifiers = {0}; }, false},
        {"bit above function", [](VirtualProject& p) { p.shortcut->modifiers = {32}; }, false},
        {"every modifier", [](VirtualProject& p) { p.shortcut->modifiers = {31}; }, true},
        {"shift alone", [](VirtualProject& p) { p.shortcut->modifiers = ShortcutModifiers::shift(); }, true},
        {"key code 127", [](VirtualProject& p) { p.shortcut->keyCode = 127; }, true},
        {"key code 128", [](VirtualProject& p) { p.shortcut->keyCode = 128; }, false},
        {"empty key equivalent", [](VirtualProject& p) { p.shortcut->keyEquivalent = ""; }, false},
        {"blank key equivalent", [](VirtualProject& p) { p.shortcut->keyEquivalent = " "; }, false},
        {"8-character key equivalent", [](VirtualProject& p) { p.shortcut->keyEquivalent = "abcdefgh"; },
         true},
        {"9-character key equivalent", [](VirtualProject& p) { p.shortcut->keyEquivalent = "abcdefghi"; },
         false},
        {"no shortcut", [](VirtualProject& p) { p.shortcut.reset(); }, true},
    };
    for (const ProjectValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualProject project = validProject();
        // The padding makes a trimmed identity differ from the stored one in the error check
        // below. It is set before the change runs so that the blank id case can still replace it.
        project.id = ProjectID{" work "};
        c.change(project);
        const auto error = project.validate();
        if (c.valid) {
            EXPECT_FALSE(error.has_value());
        } else {
            // Stops the test before the dereference below, which would be undefined on an empty
            // optional.
            ASSERT_TRUE(error.has_value());
            // The identity is reported as stored, untrimmed.
            EXPECT_EQ(*error, WorkspaceValidationError::invalidProjectDefinition(project.id));
        }
    }
}

TEST(VirtualProjectTest, DefaultProjectsAreValidAndUseTheirDigitShortcuts) {
    const std::vector<VirtualProject>& defaults = VirtualProject::defaultProjects();
    // Must stop here on a mismatch, since the loop uses the same index for the three-element
    // arrays.
    ASSERT_EQ(defaults.size(), 3u);
    const std::string ids[] = {"school", "development", "personal"};
    const std::string texts[] = {"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3"};
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(defaults[i].id.rawValue, ids[i]);
        EXPECT_EQ(defaults[i].sortOrder, static_cast<std::int64_t>(i));
        EXPECT_FALSE(defaults[i].validate().has_value());
        ASSERT_TRUE(defaults[i].shortcut.has_value());
        EXPECT_EQ(defaults[i].shortcut->displayString(), texts[i]);
        // The legacy chord shares its key with the current default and differs in the modifiers:
        // Option alone, where the default shows Ctrl+Alt.
        const ShortcutChord& legacy = VirtualProject::legacyDefaultShortcuts().at(defaults[i].id);
        EXPECT_EQ(legacy.modifiers, ShortcutModifiers::option());
        EXPECT_EQ(legacy.keyCode, defaults[i].shortcut->keyCode);
        EXPECT_EQ(legacy.keyEquivalent, defaults[i].shortcut->keyEquivalent);
    }
}

TEST(VirtualProjectTest, ColoursAreListedInTheirStoredOrder) {
    std::string names;
    // A space follows every name, including the last, so the expected text ends with one. A colour
    // that is added, removed or moved changes the string.
    for (const ProjectColor color : allCases<ProjectColor>()) names += std::string(rawValue(color)) + " ";
    EXPECT_EQ(names, "blue indigo orange green mint purple pink red ");
}

// The chords as recorded on several layouts: the key equivalent is what the layout typed, so the same
// physical key reads differently per layout, and the modifiers always read Ctrl, Alt, Shift, Super.
TEST(ShortcutChordTest, DisplayStringNamesTheModifiersThenTheKeyAsTheLayoutTypedIt) {
    const ShortcutModifiers control = ShortcutModifiers::control();
    const ShortcutModifiers option = ShortcutModifiers::option();
    const ShortcutModifiers shift = ShortcutModifiers::shift();
    const ShortcutModifiers command = ShortcutModifiers::command();
    const ShortcutModifiers function = ShortcutModifiers::function();
    struct Case {
        const char* layout;
        ShortcutChord chord;
        std::string text;
    };
    // The layout label reaches the trace but not the chord, so "i" becomes "I" even in the tr row.
    // Key code 0 reads as A or Q depending on the typed text. Sharp s, U+0149 and the fi ligature
    // have capitals of two characters and stay as they are, whereas U+0390 expands to three
    // scalars that form one visible character and is converted.
    const Case cases[] = {
        {"us", {18, control | option, "1"}, "Ctrl+Alt+1"},
        {"us", {40, command | shift, "k"}, "Shift+Super+K"},
        {"us", {40, command | shift | option | control, "k"}, "Ctrl+Alt+Shift+Super+K"},
        {"us", {49, control | option, " "}, "Ctrl+Alt+Space"},
        {"us", {96, option, "\uF708"}, "Alt+F5"},
        {"us", {126, command, "\uF700"}, "Super+Up"},
        {"us", {121, control, "\uF72D"}, "Ctrl+Page Down"},
        {"us", {117, control | option, "\uF728"}, "Ctrl+Alt+Delete"},
        {"us", {0, function, "a"}, "Fn+A"},
        // On a function key the function bit adds nothing.
        {"us", {96, function, "\uF708"}, "F5"},
        {"us", {0, function, ""}, "Fn+"},
        {"fr", {18, control | option, "&"}, "Ctrl+Alt+&"},
        {"fr", {0, control, "q"}, "Ctrl+Q"},
        {"de", {6, command, "y"}, "Super+Y"},
        {"de", {41, control | shift, "\u00F6"}, "Ctrl+Shift+\u00D6"},
        {"ru", {40, control | option, "\u043B"}, "Ctrl+Alt+\u041B"},
        {"fr", {0, shift, "\u00E9"}, "Shift+\u00C9"},
        // Only a one-character name is upper-cased, and only where its capital is one character too.
        {"us", {0, shift, "abc"}, "Shift+abc"},
        {"de", {27, control | option, "\u00DF"}, "Ctrl+Alt+\u00DF"},
        {"nl", {0, control, "\u0149"}, "Ctrl+\u0149"},
        {"us", {0, control, "\uFB01"}, "Ctrl+\uFB01"},
        {"el", {0, control, "\u0390"}, "Ctrl+\u0399\u0308\u0301"},
        {"tr", {0, control, "i"}, "Ctrl+I"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.text);
        EXPECT_EQ(c.chord.displayString(), c.text);
    }
}

TEST(ShortcutChordTest, RegistrationIdentityDropsTheFunctionBitOnFunctionKeysOnly) {
    const ShortcutModifiers command = ShortcutModifiers::command();
    const ShortcutModifiers withFn = command | ShortcutModifiers::function();
    // F1 pressed with Command and Fn must equal F1 with Command, while on a letter Fn still makes
    // a different chord. The function-key test goes by the key equivalent: U+F900 keeps the bit.
    const std::pair<ShortcutChord, ShortcutChord::RegistrationIdentity> cases[] = {
        {{122, withFn, "\uF704"}, {122, command}},  // F1
        {{0, withFn, "a"}, {0, withFn}},
        {{0, command, "A"}, {0, command}},     // the text is not part of it
        {{0, withFn, "\uF900"}, {0, withFn}},  // outside the function-key range
    };
    for (const auto& [chord, identity] : cases) {
        SCOPED_TRACE(chord.keyEquivalent);
        EXPECT_EQ(chord.registrationIdentity(), identity);
    }
}

TEST(VirtualProjectTest, SortsByOrderKeepingTiesInTheirPlaces) {
    std::vector<VirtualProject> projects;
    for (const auto& [id, order] :
         std::vector<std::pair<std::string, std::int64_t>>{{"a", 2}, {"b", 0}, {"c", 2}, {"d", 1}})
        projects.push_back({ProjectID{id}, id, "star.fill", ProjectColor::red, std::nullopt, order});
    // Orders are a=2, b=0, c=2, d=1. Since a came before c, the result must be b, d, a, c; an
    // unstable sort could swap the last two.
    sortProjectsBySortOrder(projects);
    std::string order;
    for (const VirtualProject& project : projects) order += project.id.rawValue;
    EXPECT_EQ(order, "bdac");
}

TEST(VirtualProjectJsonTest, RoundTripsWithAndWithoutShortcut) {
    // The expected text fixes the key order as alphabetical, and modifiers 6 is the stored form of
    // Ctrl+Alt.
    EXPECT_EQ(
        expectExactRoundTrip(VirtualProject::defaultProjects()[1]),
        R"({"color":"indigo","id":"development","name":"Development","shortcut":{"keyCode":19,"keyEquivalent":"2","modifiers":6},"sortOrder":1,"symbolName":"hammer.fill"})");
    // An absent shortcut leaves its key out altogether instead of writing null.
    VirtualProject project = validProject();
    project.shortcut.reset();
    EXPECT_EQ(expectExactRoundTrip(project),
              R"({"color":"green","id":"work","name":"Work","sortOrder":3,"symbolName":"briefcase.fill"})");
}

TEST(VirtualProjectJsonTest, NullShortcutIsAbsentAndUnknownKeysAreIgnored) {
    const auto decoded = decodeJsonText<VirtualProject>(
        R"({"id":"w","name":"W","symbolName":"anything","color":"mint","shortcut":null,"sortOrder":-4,"extra":[1]})");
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_FALSE(decoded->shortcut.has_value());
    // Decoding checks no content: the symbol and the order are left to validation.
    EXPECT_EQ(decoded->symbolName, "anything");
    EXPECT_EQ(decoded->sortOrder, -4);
}

TEST(VirtualProjectJsonTest, FailsOnUnknownColourOrMissingKey) {
    // An unknown raw value and a missing key are told apart by kind, and the path names the field
    // in both cases.
    const JsonCodingError colour = decodingError<VirtualProject>(
        R"({"id":"w","name":"W","symbolName":"star.fill","color":"teal","sortOrder":0})");
    EXPECT_EQ(colour.kind, JsonCodingError::Kind::dataCorrupted);
    EXPECT_EQ(colour.codingPath, "color");
    const JsonCodingError order =
        decodingError<VirtualProject>(R"({"id":"w","name":"W","symbolName":"star.fill","color":"red"})");
    EXPECT_EQ(order.kind, JsonCodingError::Kind::keyNotFound);
    EXPECT_EQ(order.codingPath, "sortOrder");
    // Modifiers of 256 already fail in decoding, unlike 32, which can be stored and is refused by
    // validate.
    EXPECT_EQ(decodingError<ShortcutChord>(R"({"keyCode":1,"modifiers":256,"keyEquivalent":"a"})").codingPath,
              "modifiers");
}

}  // namespace
}  // namespace quorvane
