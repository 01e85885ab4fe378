// The texts of the program speak this desktop: no string literal in the sources carries the symbols
// or accessibility-interface names of another operating system, except the few names the code itself
// must use (the accessibility-style model's vocabulary and stored values), allow-listed below.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

struct Literal {
    std::string file;
    int line = 0;
    std::string text;  // as written in the source, escapes unexpanded
};

// The contents of every string literal outside comments and preprocessor lines.
std::vector<Literal> stringLiterals(const std::filesystem::path& path, const std::string& name) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream buffer;
    buffer << input.rdbuf();
    const std::string source = buffer.str();
    std::vector<Literal> literals;
    int line = 1;
    bool lineStart = true;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '#') {  // a preprocessor line: includes name files, not texts
            while (i < source.size() && source[i] != '\n') ++i;
            --i;
            continue;
        }
        if (c != ' ' && c != '\t') lineStart = false;
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n') ++i;
            --i;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            for (i += 2; i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'); ++i)
                if (source[i] == '\n') ++line;
            ++i;
            continue;
        }
        if (c == '\'') {  // a character literal
            for (++i; i < source.size() && source[i] != '\''; ++i)
                if (source[i] == '\\') ++i;
            continue;
        }
        if (c == '"') {
            Literal literal{name, line, {}};
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] == '\\' && i + 1 < source.size()) literal.text += source[i++];
                literal.text += source[i];
            }
            literals.push_back(std::move(literal));
        }
    }
    return literals;
}

// Words and symbols of another operating system that no text may carry.
const std::vector<std::pair<std::string, std::regex>>& forbidden() {
    static const std::vector<std::pair<std::string, std::regex>> patterns{
        {"a modifier glyph", std::regex("\u2318|\u2325|\u2303|\u21E7|\\\\u2318|\\\\u2325|\\\\u2303|\\\\u21E7",
                                        std::regex::icase)},
        {"an accessibility-interface name", std::regex("\\bAX[A-Z][A-Za-z]*|\\bAX\\b")},
        {"another system's name", std::regex("\\bMac\\b|macOS|\\bFinder\\b|\\bDock\\b|System Settings|"
                                             "System Preferences|Privacy & Security|Login Items|menu bar|"
                                             "Application Support|status item")},
        {"a permission to grant", std::regex("Screen Recording|Accessibility (permission|access|API)|"
                                             "Accessibility (value|identity|error)|status -9878")},
        // An application is named by its application ID here.
        {"a bundle identifier", std::regex("\\bbundle (identifiers?|IDs?)\\b", std::regex::icase)},
    };
    return patterns;
}

// Files that must name the model's own vocabulary: the accessibility-style names the code is written
// against, answered by the platform implementations.
bool allowed(const std::string& file) {
    return file == "platform/AccessibilityNames.h";
}

TEST(PlatformWordsSourceTest, NoStringLiteralSpeaksAnotherOperatingSystem) {
    const std::filesystem::path root = std::filesystem::path(QV_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    std::size_t files = 0;
    std::vector<std::string> findings;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".in"))
            continue;
        ++files;
        const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
        if (allowed(name)) continue;
        for (const Literal& literal : stringLiterals(entry.path(), name))
            for (const auto& [what, pattern] : forbidden())
                if (std::regex_search(literal.text, pattern))
                    findings.push_back(literal.file + ":" + std::to_string(literal.line) + ": " + what +
                                       " in \"" + literal.text + "\"");
    }
    EXPECT_GT(files, 100u);
    std::string report;
    for (const std::string& finding : findings) report += finding + "\n";
    EXPECT_TRUE(findings.empty()) << report;
}

// The scanner itself finds what it must: a glyph, an attribute name, a permission text and a bundle
// identifier, in code but not in comments or includes.
TEST(PlatformWordsSourceTest, TheScannerReadsLiteralsOnly) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "quorvane-words-scan.cpp";
    {
        std::ofstream out(path);
        out << "#include \"platform/AXError.h\"\n"
               "// \"AXMinimized\" in a comment\n"
               "const char* a = \"\u2303\u23251\";\n"
               "const char* b = \"Write AXMinimized true\";\n"
               "const char c = '\"';\n"
               "const char* d = \"Needs Screen Recording permission\";\n"
               "const char* e = \"Ctrl+Alt+1 \\\" quoted\";\n"
               "const char* f = \"Floating application Bundle IDs\";\n";
    }
    const auto literals = stringLiterals(path, "scan.cpp");
    std::filesystem::remove(path);
    ASSERT_EQ(literals.size(), 5u);
    std::vector<int> flagged;
    for (const Literal& literal : literals)
        for (const auto& entry : forbidden())
            if (std::regex_search(literal.text, entry.second)) flagged.push_back(literal.line);
    EXPECT_EQ(flagged, (std::vector<int>{3, 4, 6, 8}));
}

}  // namespace
}  // namespace quorvane
