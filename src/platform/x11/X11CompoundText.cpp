#include "platform/x11/X11CompoundText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/x11/X11Text.h"

namespace quorvane {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

std::uint8_t octet(char c) {
    return static_cast<std::uint8_t>(c);
}

// A character set as it is designated into GL or GR.
struct Charset {
    enum class Kind {
        ascii,      // the octets less their high bit
        latin1,     // the octets with their high bit, as ISO 8859-1
        converted,  // through iconv
        unknown,    // each character one U+FFFD
    };
    Kind kind = Kind::unknown;
    // For `converted`: the encoding iconv reads each character in, as the octets that put the set there (a
    // single shift of EUC), then the character's own with their high bit set (the EUC and ISO 8859 forms)
    // or clear.
    const char* encoding = nullptr;
    std::string_view prefix = {};
    bool high = true;
    std::size_t width = 1;  // octets per character; 0 when the set does not tell
    bool full = false;      // 96 characters: in GR, 0xA0 and 0xFF are characters too
};

Charset converted(const char* encoding, std::size_t width, std::string_view prefix = {}, bool high = true) {
    return {Charset::Kind::converted, encoding, prefix, high, width, false};
}

// `ESC ( F` into GL and `ESC ) F` into GR.
Charset set94(char final) {
    switch (final) {
        case 'B':
            return {.kind = Charset::Kind::ascii};
        case 'J':  // JIS X 0201 Roman: ASCII with the yen sign and the overline
            return converted("ISO646-JP", 1, {}, false);
        case 'I':  // JIS X 0201 Katakana
            return converted("EUC-JP", 1, "\x8E");
        default:
            return {};
    }
}

// The parts of ISO 8859: the final of `ESC - F` that designates the part's right half into GR, the name X
// gives the part in extended segments and iconv's name.
struct Iso8859Part {
    char final;
    std::string_view name;
    const char* encoding;
};
constexpr Iso8859Part iso8859Parts[] = {
    {'A', "iso8859-1", "ISO-8859-1"},   {'B', "iso8859-2", "ISO-8859-2"},
    {'C', "iso8859-3", "ISO-8859-3"},   {'D', "iso8859-4", "ISO-8859-4"},
    {'L', "iso8859-5", "ISO-8859-5"},   {'G', "iso8859-6", "ISO-8859-6"},
    {'F', "iso8859-7", "ISO-8859-7"},   {'H', "iso8859-8", "ISO-8859-8"},
    {'M', "iso8859-9", "ISO-8859-9"},   {'V', "iso8859-10", "ISO-8859-10"},
    {'T', "iso8859-11", "ISO-8859-11"}, {'Y', "iso8859-13", "ISO-8859-13"},
    {'_', "iso8859-14", "ISO-8859-14"}, {'b', "iso8859-15", "ISO-8859-15"},
    {'f', "iso8859-16", "ISO-8859-16"}};

// `ESC - F` into GR: a right half of ISO 8859.
Charset set96(char final) {
    Charset set{.full = true};
    if (final == 'A') {
        set.kind = Charset::Kind::latin1;
        return set;
    }
    for (const auto& part : iso8859Parts) {
        if (part.final == final) {
            set.kind = Charset::Kind::converted;
            set.encoding = part.encoding;
        }
    }
    return set;
}

// `ESC $ ( F` into GL and `ESC $ ) F` into GR: the sets of two or more octets a character.
Charset set94N(char final) {
    switch (final) {
        case 'A':  // GB 2312
            return converted("EUC-CN", 2);
        case 'B':  // JIS X 0208
            return converted("EUC-JP", 2);
        case 'C':  // KS C 5601
            return converted("EUC-KR", 2);
        case 'D':  // JIS X 0212
            return converted("EUC-JP", 2, "\x8F");
        default: {
            // Another set's width follows from the column of its final: 04 and 05 two octets, 06 three,
            // 07 four or more.
            const int column = octet(final) >> 4;
            return {.width = column == 4 || column == 5 ? 2u : column == 6 ? 3u : 0u};
        }
    }
}

std::string lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The encoding iconv reads for an extended segment's encoding name, as X names it, in lower case.
const char* extendedEncoding(std::string_view name) {
    static constexpr std::pair<std::string_view, const char*> others[] = {
        {"big5-0", "BIG5"},
        {"big5hkscs-0", "BIG5-HKSCS"},
        {"gbk-0", "GBK"},
        {"gb18030-0", "GB18030"},
        {"koi8-r", "KOI8-R"},
        {"koi8-u", "KOI8-U"},
        {"microsoft-cp1251", "CP1251"},
        {"microsoft-cp1255", "CP1255"},
        {"microsoft-cp1256", "CP1256"},
        {"tis620-0", "TIS-620"},
        {"viscii1.1-1", "VISCII"},
        {"tcvn-5712", "TCVN5712-1"},
        {"armscii-8", "ARMSCII-8"},
        {"georgian-academy", "GEORGIAN-ACADEMY"},
        {"georgian-ps", "GEORGIAN-PS"},
        {"ibm-cp1133", "IBM1133"},
    };
    for (const auto& part : iso8859Parts) {
        if (part.name == name) return part.encoding;
    }
    for (const auto& [known, encoding] : others) {
        if (known == name) return encoding;
    }
    return nullptr;
}

// iconv's converters to UTF-8, each opened when a text first needs it and closed with the text.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
        for (const auto& [encoding, converter] : open_) {
            if (opened(converter)) iconv_close(converter);
        }
    }

    // Appends `input`, text in `encoding` of characters of `width` octets (0: of varying width), as UTF-8.
    // A character the encoding does not define becomes one U+FFFD, and so does an incomplete one at the end,
    // unless `cut`; without a converter, each character does.
    void append(std::string& result, const char* encoding, std::string input, std::size_t width, bool cut) {
        const iconv_t converter = open(encoding);
        if (!opened(converter)) {
            const std::size_t count = width == 0 ? 1 : (input.size() + width - 1) / width;
            for (std::size_t k = 0; k < count; ++k) result += replacement;
            return;
        }
        char* in = input.data();
        std::size_t inLeft = input.size();
        char chunk[256];
        char* out = nullptr;
        std::size_t outLeft = 0;
        while (inLeft > 0) {
            out = chunk;
            outLeft = sizeof chunk;
            const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
            const int error = errno;
            result.append(chunk, static_cast<std::size_t>(out - chunk));
            if (done != static_cast<std::size_t>(-1) || error == E2BIG) continue;
            if (error == EINVAL) {  // an incomplete character at the end
                if (!cut) result += replacement;
                break;
            }
            result += replacement;
            const std::size_t skip = std::min(std::max<std::size_t>(width, 1), inLeft);
            in += skip;
            inLeft -= skip;
        }
        // What an encoding with shift states still holds, and back to its initial state.
        out = chunk;
        outLeft = sizeof chunk;
        iconv(converter, nullptr, nullptr, &out, &outLeft);
        result.append(chunk, static_cast<std::size_t>(out - chunk));
    }

private:
    static bool opened(iconv_t converter) { return converter != reinterpret_cast<iconv_t>(-1); }

    iconv_t open(const char* encoding) {
        for (const auto& [name, converter] : open_) {
            if (std::string_view(name) == encoding) return converter;
        }
        return open_.emplace_back(encoding, iconv_open("UTF-8", encoding)).second;
    }

    std::vector<std::pair<const char*, iconv_t>> open_;
};

class CompoundTextDecoder {
public:
    CompoundTextDecoder(std::string_view bytes, bool cut) : bytes_(bytes), cut_(cut) {
        result_.reserve(bytes.size());
    }

    std::string decode() && {
        while (i_ < bytes_.size()) {
            const std::uint8_t value = octet(bytes_[i_]);
            if (value == 0x1B) {
                escapeSequence();
            } else if (value == 0x9B) {
                // Direction changes, which text without layout passes over: parameter and intermediate
                // octets 0x20-0x3F, then one final octet.
                std::size_t end = i_ + 1;
                while (end < bytes_.size() && bytes_[end] >= 0x20 && bytes_[end] <= 0x3F) ++end;
                i_ = std::min(bytes_.size(), end + 1);
            } else if (value == '\t' || value == '\n' || value == ' ') {
                result_ += bytes_[i_++];
            } else if (value >= 0x21 && value <= 0x7E) {
                characters(left_, false);
            } else if (value >= 0xA0) {
                characters(right_, true);
            } else {
                result_ += replacement;  // a control character that text does not hold
                ++i_;
            }
        }
        return std::move(result_);
    }

private:
    // `ESC`, intermediate octets 0x20-0x2F and a final octet 0x30-0x7E.
    void escapeSequence() {
        std::size_t end = i_ + 1;
        while (end < bytes_.size() && bytes_[end] >= 0x20 && bytes_[end] <= 0x2F) ++end;
        if (end >= bytes_.size()) {
            if (!cut_) result_ += replacement;
            i_ = bytes_.size();
            return;
        }
        const std::string_view intermediates = bytes_.substr(i_ + 1, end - i_ - 1);
        const char final = bytes_[end];
        if (final < 0x30 || final > 0x7E) {
            result_ += replacement;  // not a sequence: what follows is read on its own
            i_ = end;
            return;
        }
        i_ = end + 1;
        if (intermediates == "(") {
            left_ = set94(final);
        } else if (intermediates == ")") {
            right_ = set94(final);
        } else if (intermediates == "-") {
            right_ = set96(final);
        } else if (intermediates == "$(") {
            left_ = set94N(final);
        } else if (intermediates == "$)") {
            right_ = set94N(final);
        } else if (intermediates == "%" && final == 'G') {
            utf8Segment();
        } else if (intermediates == "%" && final == '@') {
            // The end of a UTF-8 segment that was never begun.
        } else if (intermediates == "%/" && final >= '0' && final <= '4') {
            extendedSegment(static_cast<std::size_t>(final - '0'));
        } else if (intermediates.size() == 2 && intermediates[0] == '#' && (final == '0' || final == '1')) {
            // The version of the encoding.
        } else {
            result_ += replacement;
        }
    }

    // UTF-8 up to `ESC % @`, or to the end.
    void utf8Segment() {
        const std::size_t close = bytes_.find("\x1B%@", i_);
        const bool open = close == std::string_view::npos;
        result_ += validUtf8(bytes_.substr(i_, (open ? bytes_.size() : close) - i_), cut_ && open);
        i_ = open ? bytes_.size() : close + 3;
    }

    // Two octets M and L of length, then that many: the encoding's name, STX and the text. `width` is the
    // octets a character, 0 when they vary.
    void extendedSegment(std::size_t width) {
        if (i_ + 2 > bytes_.size()) {
            if (!cut_) result_ += replacement;
            i_ = bytes_.size();
            return;
        }
        const std::size_t length = (octet(bytes_[i_]) & 0x7Fu) * 128u + (octet(bytes_[i_ + 1]) & 0x7Fu);
        i_ += 2;
        const std::size_t available = std::min(length, bytes_.size() - i_);
        const std::string_view segment = bytes_.substr(i_, available);
        i_ += available;
        const bool cutShort = cut_ && available < length;
        const std::size_t separator = segment.find('\x02');
        if (separator == std::string_view::npos) {
            if (!cutShort) result_ += replacement;
            return;
        }
        const std::string name = lowercase(segment.substr(0, separator));
        const std::string_view text = segment.substr(separator + 1);
        if (name == "utf-8") {
            result_ += validUtf8(text, cutShort);
        } else if (const char* encoding = extendedEncoding(name)) {
            converters_.append(result_, encoding, std::string(text), width, cutShort);
        } else if (width == 0) {
            if (!text.empty()) result_ += replacement;
        } else {
            for (std::size_t k = 0; k < text.size() / width; ++k) result_ += replacement;
            if (text.size() % width != 0 && !cutShort) result_ += replacement;
        }
    }

    // The characters of `set` from here on, as long as they last in its half of the code table.
    void characters(const Charset& set, bool right) {
        const auto at = [&](std::size_t k) { return octet(bytes_[k]); };
        const auto inHalf = [&](std::uint8_t value) {
            if (!right) return value >= 0x21 && value <= 0x7E;
            return set.full ? value >= 0xA0 : value >= 0xA1 && value <= 0xFE;
        };
        if (!inHalf(at(i_))) {
            result_ += replacement;  // 0xA0 or 0xFF, which a set of 94 leaves out
            ++i_;
            return;
        }
        if (set.width == 0) {
            // Characters of a length not known here: one mark for all of them.
            while (i_ < bytes_.size() && inHalf(at(i_))) ++i_;
            result_ += replacement;
            return;
        }
        const auto whole = [&](std::size_t from) {
            if (from + set.width > bytes_.size()) return false;
            for (std::size_t k = from; k < from + set.width; ++k) {
                if (!inHalf(at(k))) return false;
            }
            return true;
        };
        const std::size_t start = i_;
        while (i_ < bytes_.size() && whole(i_)) i_ += set.width;
        if (i_ == start) {
            // A character broken off by the end, or by an octet outside the set.
            bool atEnd = start + set.width > bytes_.size();
            for (std::size_t k = start; atEnd && k < bytes_.size(); ++k) atEnd = inHalf(at(k));
            if (!(atEnd && cut_)) result_ += replacement;
            i_ = atEnd ? bytes_.size() : start + 1;
            return;
        }
        append(set, bytes_.substr(start, i_ - start));
    }

    // Whole characters of `set`.
    void append(const Charset& set, std::string_view run) {
        switch (set.kind) {
            case Charset::Kind::ascii:
                for (const char c : run) result_ += static_cast<char>(octet(c) & 0x7F);
                break;
            case Charset::Kind::latin1: {
                std::string high(run);
                for (char& c : high) c = static_cast<char>(octet(c) | 0x80);
                result_ += latin1ToUtf8(high);
                break;
            }
            case Charset::Kind::unknown:
                for (std::size_t k = 0; k < run.size(); k += set.width) result_ += replacement;
                break;
            case Charset::Kind::converted: {
                std::string input;
                input.reserve(run.size() / set.width * (set.prefix.size() + set.width));
                for (std::size_t k = 0; k < run.size(); ++k) {
                    if (k % set.width == 0) input += set.prefix;
                    input += static_cast<char>(set.high ? octet(run[k]) | 0x80 : octet(run[k]) & 0x7F);
                }
                converters_.append(result_, set.encoding, std::move(input), set.prefix.size() + set.width,
                                   false);
                break;
            }
        }
    }

    std::string_view bytes_;
    bool cut_;
    std::size_t i_ = 0;
    // The initial state: ASCII in GL, the right half of Latin-1 in GR.
    Charset left_ = set94('B');
    Charset right_ = set96('A');
    Converters converters_;
    std::string result_;
};

}  // namespace

std::string compoundTextToUtf8(std::string_view bytes, bool cut) {
    return CompoundTextDecoder(bytes, cut).decode();
}

}  // namespace quorvane
