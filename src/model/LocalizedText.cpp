#include "model/LocalizedText.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>

namespace quorvane {
namespace {

// ICU collators are not safe to share between threads, so each thread keeps its own.
icu::Collator* caseInsensitiveCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY);  // letter case does not count, accents do
        return made;
    }();
    return collator.get();
}

icu::UnicodeString caseFolded(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const char* language = icu::Locale::getDefault().getLanguage();
    const bool turkic = std::string_view(language) == "tr" || std::string_view(language) == "az";
    unicode.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    return unicode;
}

}  // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    // Folded first: some locales (the POSIX one among them) order letter case at the primary level,
    // where no collation strength ignores it.
    const icu::UnicodeString left = caseFolded(a);
    const icu::UnicodeString right = caseFolded(b);
    if (icu::Collator* collator = caseInsensitiveCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator->compare(left, right, status);
        if (U_SUCCESS(status)) return static_cast<int>(result);
    }
    return left.compare(right);
}

std::string localizedDecimal(double value, int fractionDigits) {
    // Making a formatter costs far more than formatting (logs format thousands of durations at once): each
    // thread keeps one, made again when the default locale or the digits change.
    thread_local std::unique_ptr<icu::NumberFormat> format;
    thread_local std::string formatLocale;
    thread_local int formatDigits = -1;
    const icu::Locale& locale = icu::Locale::getDefault();
    if (!format || formatDigits != fractionDigits || formatLocale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createInstance(locale, status));
        if (U_FAILURE(status)) format.reset();
        if (format) {
            format->setMinimumFractionDigits(fractionDigits);
            format->setMaximumFractionDigits(fractionDigits);
            format->setGroupingUsed(true);
        }
        formatLocale = locale.getName();
        formatDigits = fractionDigits;
    }
    if (format) {
        icu::UnicodeString text;
        format->format(value, text);
        std::string utf8;
        text.toUTF8String(utf8);
        return utf8;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, value);
    return buffer;
}

std::string localizedShortTime(double unixSeconds) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(unixSeconds * 1000.0), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part) {
    if (part.empty()) return false;
    return caseFolded(text).indexOf(caseFolded(part)) >= 0;
}

}  // namespace quorvane
