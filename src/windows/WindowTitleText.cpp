/*
 * Turns a UTF-8 title into a comparison key by one of two routes. An ASCII title goes through a
 * single byte loop; any other title is collapsed, folded and lower-cased through ICU in that
 * order, then tested for content beyond trimming characters. Both routes return nullopt instead of
 * an empty key, and nothing is kept between calls.
 */
#include "windows/WindowTitleText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

bool isInvisibleTitleCharacter(UChar32 c) {
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// Words separated by white space (line breaks included), joined by single spaces.
icu::UnicodeString collapsedWhitespace(const icu::UnicodeString& text) {
    icu::UnicodeString result;
    // A space is owed, not written, until the next visible character arrives. Leading white space
    // owes none because the result is still empty, and a trailing debt is dropped: "  A \n b "
    // gives "A b".
    bool pendingSpace = false;
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace) result.append(static_cast<UChar>(' '));
        pendingSpace = false;
        result.append(c);
    }
    return result;
}

// Diacritic folding drops the combining marks of the canonical decomposition; width folding replaces
// wide and narrow forms by their compatibility decomposition. The result is recomposed.
icu::UnicodeString foldedDiacriticsAndWidth(const icu::UnicodeString& text) {
    // ICU owns these shared instances, so they must not be deleted. Its calls do nothing once the
    // status holds an error, so one check covers all three.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString widthFolded;
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        const auto type = static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
        icu::UnicodeString mapped;
        // Other compatibility forms, such as the ligature U+FB01, are kept. This pass must precede
        // mark removal because it can produce marks: halfwidth U+FF76 U+FF9E becomes U+30AB
        // U+3099, and the mark is then stripped just as it is from U+30AC.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getDecomposition(c, mapped)) {
            widthFolded.append(mapped);
        } else {
            widthFolded.append(c);
        }
    }
    const icu::UnicodeString decomposed = nfd->normalize(widthFolded, status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString stripped;
    for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
    }
    // Recomposing rejoins what NFD split without being a mark, such as the jamo of a Hangul
    // syllable.
    icu::UnicodeString composed = nfc->normalize(stripped, status);
    return U_FAILURE(status) ? stripped : composed;
}

}  // namespace

bool isTitleTrimmingCharacter(char32_t scalar) {
    return isWhitespaceOrNewline(scalar) || isInvisibleTitleCharacter(static_cast<UChar32>(scalar));
}

std::optional<std::string> normalizedWindowTitle(std::string_view title) {
    // ASCII has nothing to fold and lower-cases byte by byte; most titles take this way.
    if (isAscii(title)) {
        std::string result;
        result.reserve(title.size());
        bool pendingSpace = false;
        for (const char c : title) {
            if (isWhitespaceOrNewline(static_cast<char32_t>(c))) {
                pendingSpace = !result.empty();
                continue;
            }
            if (pendingSpace) result += ' ';
            pendingSpace = false;
            result += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (result.empty()) return std::nullopt;
        return result;
    }
    icu::UnicodeString text =
        foldedDiacriticsAndWidth(collapsedWhitespace(icu::UnicodeString::fromUTF8(title)));
    // A fixed locale keeps the key independent of the user's language; Turkish rules would turn
    // "I" into a dotless i and differ from the ASCII route.
    text.toLower(icu::Locale("en_US_POSIX"));
    // Starting from true makes an empty text count as absent too.
    bool onlyTrimming = true;
    for (std::int32_t i = 0; i < text.length() && onlyTrimming; i = text.moveIndex32(i, 1)) {
        onlyTrimming = isTitleTrimmingCharacter(static_cast<char32_t>(text.char32At(i)));
    }
    if (onlyTrimming) return std::nullopt;
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace quorvane
