/*
 * Searches one text for a trimmed query with an ICU collator, after converting both from UTF-8 to
 * UTF-16. An ICU failure at any checked step returns false, which the caller cannot tell from no
 * match.
 */
#include "ui/models/SettingsSearchMatching.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <memory>

#include "model/UnicodeText.h"

namespace quorvane {

bool settingsSearchContains(std::string_view text, std::string_view query, const std::string& locale) {
    const std::string_view needle = trimmingWhitespaceAndNewlines(query);
    if (needle.empty()) return false;
    icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    // The POSIX locale (LANG=C) collates by code point, case first; it states no language, so the root
    // collation serves.
    if (std::string_view(where.getVariant()) == "POSIX") where = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(where, status));
    if (U_FAILURE(status)) return false;
    // Set before the search object is built, because StringSearch takes the strength over from the
    // collator at construction.
    collator->setStrength(icu::Collator::SECONDARY);
    const icu::UnicodeString pattern =
        icu::UnicodeString::fromUTF8(icu::StringPiece(needle.data(), static_cast<int32_t>(needle.size())));
    const icu::UnicodeString haystack =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // StringSearch accepts only a rule-based collator, while the factory returns the base type.
    // The cast pointer is still owned by `collator`, which must outlive `search`.
    auto* rules = dynamic_cast<icu::RuleBasedCollator*>(collator.get());
    if (rules == nullptr) return false;
    icu::StringSearch search(pattern, haystack, rules, nullptr, status);
    if (U_FAILURE(status)) return false;
    const int32_t found = search.first(status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

}  // namespace quorvane
