/*
 * Measures, trims, cuts and splits UTF-8 text with the help of ICU. Trimming and reading the first
 * scalar decode the bytes in place, while work on whole characters converts to UTF-16 and walks a
 * break iterator that the functions on one thread share. Each walk therefore sets its own text
 * first and must finish before another begins on that thread. Without an iterator the same
 * functions step by code point.
 */
#include "model/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvane {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the scalar at `offset` and advances it; ill-formed input gives U+FFFD.
char32_t nextScalar(std::string_view text, std::int32_t& offset) {
    UChar32 c = 0;
    // The macro reads a byte before it compares with the length, so `offset` must be below the
    // text's size on entry. Offsets are 32-bit, which bounds the text size these helpers can
    // handle.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset,
            static_cast<std::int32_t>(text.size()), c);
    return c < 0 ? kReplacementCharacter : static_cast<char32_t>(c);
}

// The mirror of nextScalar: it moves `offset` back to the start of the scalar that ends there, so
// `offset` must be above 0.
char32_t previousScalar(std::string_view text, std::int32_t& offset) {
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, offset, c);
    return c < 0 ? kReplacementCharacter : static_cast<char32_t>(c);
}

// A character break iterator per thread: creating one loads rules, so it is made once and reused.
// Absent only when the ICU data cannot be loaded; callers then count code points instead.
icu::BreakIterator* characterBreaks() {
    // The iterator holds a current text and position, so threads cannot share one.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // The null result is kept as well, so a thread whose first attempt failed does not try
        // again.
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// The UTF-16 offset just past the first `count` characters of `unicode`.
std::int32_t characterBoundary(const icu::UnicodeString& unicode, std::size_t count) {
    icu::BreakIterator* breaks = characterBreaks();
    // The count is capped before the cast, since a larger value would not fit in 32 bits.
    // moveIndex32 stops at the end of the text.
    if (breaks == nullptr)
        return unicode.moveIndex32(0, static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX)));
    // The iterator refers to the string instead of copying it, so `unicode` must stay alive and
    // unchanged during the walk. Setting the text also rewinds to the start.
    breaks->setText(unicode);
    std::int32_t end = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t boundary = breaks->next();
        // When the text runs out early, `end` stays at the last boundary, which is the whole text,
        // or 0 for an empty one.
        if (boundary == icu::BreakIterator::DONE) break;
        end = boundary;
    }
    return end;
}

}  // namespace

bool isWhitespaceOrNewline(char32_t scalar) {
    return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0;
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    std::int32_t begin = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (begin < length) {
        std::int32_t next = begin;
        if (!isWhitespaceOrNewline(nextScalar(text, next))) break;
        begin = next;
    }
    // Stopping at `begin` keeps the backward pass out of what was already trimmed: "  a " gives
    // begin 2 and end 3, and all-blank text gives an empty view. The result points into the
    // caller's text and must not outlive it.
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        if (!isWhitespaceOrNewline(previousScalar(text, previous))) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool isBlank(std::string_view text) {
    return trimmingWhitespaceAndNewlines(text).empty();
}

std::size_t characterCount(std::string_view text) {
    if (text.empty()) return 0;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks == nullptr) return static_cast<std::size_t>(unicode.countChar32());
    breaks->setText(unicode);
    std::size_t count = 0;
    // The first call to next gives the end of the first character, not offset 0, so boundaries and
    // characters are equal in number. "e" followed by U+0301 counts as 1.
    for (std::int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE;
         boundary = breaks->next())
        ++count;
    return count;
}

// The result is rebuilt from UTF-16, so ill-formed bytes come back as U+FFFD and it need not be a
// byte-for-byte start of `text`.
std::string characterPrefix(std::string_view text, std::size_t count) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::string result;
    unicode.tempSubString(0, characterBoundary(unicode, count)).toUTF8String(result);
    return result;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maximumBytes) {
    if (text.size() <= maximumBytes) return text;
    // The early return ensures that text[end] exists. For "aé" (61 C3 A9) and a maximum of 2, A9
    // is a continuation byte, so the cut moves back to 1 and leaves "a".
    std::size_t end = maximumBytes;
    // A continuation byte right after the cut belongs to a sequence the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool isAscii(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string> userPerceivedCharacters(std::string_view text) {
    // In ASCII each character stands alone but a CR LF pair.
    if (isAscii(text)) {
        std::vector<std::string> result;
        result.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // compare shortens its range at the end of the text, so the last byte needs no special
            // case. "a\r\nb" splits into "a", "\r\n" and "b".
            const std::size_t length = text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
            result.emplace_back(text.substr(i, length));
            i += length - 1;
        }
        return result;
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::vector<std::string> result;
    // Both offsets count UTF-16 units, and `end` is exclusive.
    const auto append = [&](std::int32_t start, std::int32_t end) {
        std::string character;
        unicode.tempSubString(start, end - start).toUTF8String(character);
        result.push_back(std::move(character));
    };
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks == nullptr) {
        // moveIndex32 steps over a surrogate pair as one, so no pair is split.
        for (std::int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
            append(i, unicode.moveIndex32(i, 1));
        return result;
    }
    breaks->setText(unicode);
    std::int32_t start = breaks->first();
    for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next())
        append(start, end);
    return result;
}

std::optional<char32_t> firstScalar(std::string_view text) {
    // nextScalar must not be called at the end of the text, so empty text is answered first.
    if (text.empty()) return std::nullopt;
    std::int32_t offset = 0;
    return nextScalar(text, offset);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // The root locale makes "i" become "I" whatever the system language. The result can have more
    // characters than `text`, which is why displayedKeyName counts them again.
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace quorvane
