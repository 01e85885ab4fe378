#include "ui/models/DateTimeText.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>

namespace quorvane {
namespace {

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
constexpr double referenceDateOffset = 978307200;

struct DateFormatClose {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

}  // namespace

std::string abbreviatedDateTimeText(Timestamp date, const std::string& locale, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string zone;
    if (!timeZone.empty()) {
        int32_t length = 0;
        std::array<UChar, 128> buffer{};
        u_strFromUTF8(buffer.data(), buffer.size(), &length, timeZone.c_str(), -1, &status);
        if (U_FAILURE(status)) return {};
        zone.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    std::unique_ptr<UDateFormat, DateFormatClose> format(
        udat_open(UDAT_MEDIUM, UDAT_MEDIUM, locale.empty() ? nullptr : locale.c_str(),
                  zone.empty() ? nullptr : zone.data(), zone.empty() ? -1 : static_cast<int32_t>(zone.size()),
                  nullptr, 0, &status));
    if (U_FAILURE(status)) return {};
    std::array<UChar, 256> text{};
    const int32_t length = udat_format(format.get(), (date + referenceDateOffset) * 1000.0, text.data(),
                                       text.size(), nullptr, &status);
    if (U_FAILURE(status)) return {};
    std::array<char, 1024> utf8{};
    int32_t utf8Length = 0;
    u_strToUTF8(utf8.data(), utf8.size(), &utf8Length, text.data(), length, &status);
    if (U_FAILURE(status)) return {};
    return {utf8.data(), static_cast<std::size_t>(utf8Length)};
}

}  // namespace quorvane
