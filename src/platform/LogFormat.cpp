/*
 * Renders a log format and its typed arguments into one string. renderLogMessage copies the
 * literal text and passes each conversion to a Renderer, which takes arguments from left to right
 * and checks their types before formatting them through snprintf. Private values and mistakes in
 * the format or arguments become visible markers, so the rest of the message is still rendered.
 */
#include "platform/LogFormat.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quorvane {
namespace logformat {
namespace {

constexpr std::string_view privateMarker = "<private>";
constexpr std::string_view missingMarker = "<missing argument>";
constexpr std::string_view wrongTypeMarker = "<wrong argument type>";
constexpr std::string_view invalidMarker = "<invalid format>";
constexpr std::string_view cutMarker = "\u2026";

// Appends one value through a printf conversion that this file assembled itself from checked parts, so
// the conversion always matches the C type passed.
template <typename... Values>
void appendPrintf(std::string& out, const std::string& conversion, Values... values) {
    char buffer[128];
    // snprintf returns the full length even when the buffer cuts the text. A result of 128
    // characters or more is therefore formatted again into a string with one extra byte for the
    // terminating NUL, which is not appended.
    const int needed = std::snprintf(buffer, sizeof buffer, conversion.c_str(), values...);
    if (needed < 0) {
        out += invalidMarker;
    } else if (static_cast<std::size_t>(needed) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(needed));
    } else {
        std::string large(static_cast<std::size_t>(needed) + 1, '\0');
        std::snprintf(large.data(), large.size(), conversion.c_str(), values...);
        out.append(large.data(), static_cast<std::size_t>(needed));
    }
}

// A negative width or precision means none was given. Zero padding with width 8, precision -1 and
// tail "llx" gives "%08llx".
std::string printfConversion(std::uint8_t flags, int width, int precision, std::string_view tail) {
    std::string conversion = "%";
    if (flags & logflag::leftAlign) conversion += '-';
    if (flags & logflag::sign) conversion += '+';
    if (flags & logflag::space) conversion += ' ';
    if (flags & logflag::zeroPad) conversion += '0';
    if (flags & logflag::alternate) conversion += '#';  // callers drop it where printf leaves it undefined
    if (width >= 0) conversion += std::to_string(width);
    if (precision >= 0) conversion += '.' + std::to_string(precision);
    conversion += tail;
    return conversion;
}

// The settings of one conversion after its star arguments have been applied, kept apart from the
// parsed specifier, which stays unchanged.
struct Field {
    std::uint8_t flags;
    int width;
    int precision;
};

// The argument must be a signed or unsigned integer or a bool, as the last std::get throws for
// other types. The caller checks this first.
void appendInteger(std::string& out, const LogSpecifier& spec, const Field& field,
                   const LogArgument& argument) {
    long long signedValue = 0;
    unsigned long long unsignedValue = 0;
    bool fromUnsigned = false;
    if (const auto* value = std::get_if<std::int64_t>(&argument)) {
        signedValue = *value;
        // The cast wraps modulo 2^64, so -1 printed with 'u' reads 18446744073709551615.
        unsignedValue = static_cast<unsigned long long>(*value);
    } else if (const auto* value = std::get_if<std::uint64_t>(&argument)) {
        unsignedValue = *value;
        fromUnsigned = true;
    } else {
        signedValue = std::get<bool>(argument) ? 1 : 0;
        unsignedValue = static_cast<unsigned long long>(signedValue);
    }
    // The word styles come first and ignore conversion, flags, width and precision.
    if (spec.style == LogValueStyle::trueFalse) {
        out += unsignedValue != 0 ? "true" : "false";
    } else if (spec.style == LogValueStyle::yesNo) {
        out += unsignedValue != 0 ? "YES" : "NO";
    } else if (spec.conversion == 'd' || spec.conversion == 'i' || spec.conversion == 'u') {
        const std::uint8_t flags = field.flags & ~logflag::alternate;
        // A large unsigned value stays correct instead of wrapping to a negative number.
        if (fromUnsigned || spec.conversion == 'u')
            appendPrintf(out, printfConversion(flags, field.width, field.precision, "llu"), unsignedValue);
        else
            appendPrintf(out, printfConversion(flags, field.width, field.precision, "lld"), signedValue);
    } else {
        appendPrintf(
            out,
            printfConversion(field.flags, field.width, field.precision, std::string("ll") + spec.conversion),
            unsignedValue);
    }
}

// Precision limits the text in bytes, then the general length cap applies; only the cap adds the
// cut marker. Of the flags only left alignment is passed on, since printf leaves zero padding and
// '#' undefined for strings.
void appendString(std::string& out, const Field& field, std::string_view text) {
    std::size_t shown = text.size();
    if (field.precision >= 0) shown = std::min(shown, static_cast<std::size_t>(field.precision));
    const bool capped = shown > maximumLoggedTextLength;
    if (capped) {
        // text[shown] is a valid index here because the cap is below the text's size. If a
        // three-byte character starts one byte before the cap, the loop steps back one byte and
        // drops that character whole.
        shown = maximumLoggedTextLength;
        // Cut before a whole character: back over UTF-8 continuation bytes.
        while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
    }
    // "%-20.*s" with an explicit length never reads past the view, which need not end in NUL.
    appendPrintf(out, printfConversion(field.flags & logflag::leftAlign, field.width, -1, ".*s"),
                 static_cast<int>(shown), text.data());
    // Added after the padding, so the marker does not count towards the width.
    if (capped) out += cutMarker;
}

// Takes arguments in order and renders one conversion at a time.
class Renderer {
public:
    explicit Renderer(std::span<const LogArgument> arguments) : arguments_(arguments) {}

    // Takes arguments in printf's order: width, precision, then the value. For "%*.*f" the
    // arguments 8, 2 and 3.14159 give "3.14" padded to eight columns.
    void append(std::string& out, const LogSpecifier& spec) {
        Field field{spec.flags, spec.width, spec.precision};
        bool fieldsValid = true;
        if (spec.widthFromArgument) {
            const FieldArgument width = takeFieldArgument();
            if (width.missing) {
                out += missingMarker;
                return;
            }
            // A star argument of the wrong type is only noted here. The value is still consumed
            // below, so later conversions keep their own arguments.
            fieldsValid = fieldsValid && width.valid;
            if (width.value < 0) field.flags |= logflag::leftAlign;  // printf: a negative width aligns left
            // The clamped range is symmetric around zero, so abs cannot overflow.
            field.width = std::abs(width.value);
        }
        if (spec.precisionFromArgument) {
            const FieldArgument precision = takeFieldArgument();
            if (precision.missing) {
                out += missingMarker;
                return;
            }
            fieldsValid = fieldsValid && precision.valid;
            field.precision = precision.value < 0 ? -1 : precision.value;  // negative: as if omitted
        }
        if (next_ >= arguments_.size()) {
            out += missingMarker;
            return;
        }
        const LogArgument& argument = arguments_[next_++];
        // Tested before the types, so a private value shows only its marker even when its type or
        // field arguments are wrong.
        if (isPrivate(spec)) {
            out += privateMarker;
        } else if (!fieldsValid || !conversionAccepts(spec.conversion, argumentKind(argument))) {
            // This check has to precede the branches below, whose std::get calls throw on a type
            // mismatch.
            out += wrongTypeMarker;
        } else if (isStringConversion(spec.conversion)) {
            appendString(out, field, std::get<std::string_view>(argument));
        } else if (isFloatingConversion(spec.conversion)) {
            appendPrintf(
                out,
                printfConversion(field.flags, field.width, field.precision, std::string(1, spec.conversion)),
                std::get<double>(argument));
        } else {
            appendInteger(out, spec, field, argument);
        }
    }

private:
    struct FieldArgument {
        bool missing = false;
        bool valid = true;
        int value = 0;  // clamped to the field limit
    };

    // Clamps before narrowing to int, so a width such as 5000000000 becomes the limit instead of
    // wrapping. An argument that is not an integer is consumed too and reported as invalid.
    FieldArgument takeFieldArgument() {
        if (next_ >= arguments_.size()) return {.missing = true};
        const LogArgument& argument = arguments_[next_++];
        if (const auto* value = std::get_if<std::int64_t>(&argument))
            return {.value =
                        static_cast<int>(std::clamp<std::int64_t>(*value, -logFieldLimit, logFieldLimit))};
        if (const auto* value = std::get_if<std::uint64_t>(&argument))
            return {.value = static_cast<int>(std::min<std::uint64_t>(*value, logFieldLimit))};
        return {.valid = false};
    }

    // Only a view, so the arguments must outlive the renderer.
    std::span<const LogArgument> arguments_;
    // Index of the next unused argument, carried from one conversion to the next.
    std::size_t next_ = 0;
};

}  // namespace
}  // namespace logformat

// Arguments left over after the last conversion are ignored.
std::string renderLogMessage(std::string_view format, std::span<const LogArgument> arguments) {
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());
    using namespace logformat;
    Renderer renderer(arguments);
    std::size_t position = 0;
    while (position < format.size()) {
        const std::size_t percent = format.find('%', position);
        // Without a further percent sign the count is still at least the remaining length, so
        // substr yields the rest of the format.
        out.append(format.substr(position, percent - position));
        if (percent == std::string_view::npos) break;
        const LogSpecifier spec = parseLogSpecifier(format.substr(percent));
        // The length counts from the percent sign and must be at least 1 even for an invalid
        // specifier, or the loop would not advance. Invalid specifiers and literal percent signs
        // take no argument.
        position = percent + spec.length;
        if (!spec.valid)
            out += invalidMarker;
        else if (spec.percent)
            out += '%';
        else
            renderer.append(out, spec);
    }
    return out;
}

}  // namespace quorvane
