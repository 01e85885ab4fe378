#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quorvane {

// The kinds of value a log line can carry. Order matches the alternatives of `LogArgument`.
enum class LogArgumentKind : std::uint8_t { string, signedInteger, unsignedInteger, floating, boolean };

// One typed argument of a log line. Strings are borrowed for the duration of the logging call.
using LogArgument = std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool>;

namespace detail {
template <typename T>
inline constexpr bool isCharacterType =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t>;
}  // namespace detail

// Booleans, integers (not characters: they are ambiguous between text and number), floating-point
// numbers and anything that reads as a narrow string.
template <typename T>
concept LogArgumentType = (std::is_arithmetic_v<std::decay_t<T>> &&
                           !detail::isCharacterType<std::decay_t<T>>) ||
                          std::is_convertible_v<const T&, std::string_view>;

template <LogArgumentType T>
constexpr LogArgumentKind logArgumentKindOf() {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return LogArgumentKind::boolean;
    else if constexpr (std::is_floating_point_v<U>)
        return LogArgumentKind::floating;
    else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
        return LogArgumentKind::signedInteger;
    else if constexpr (std::is_integral_v<U>)
        return LogArgumentKind::unsignedInteger;
    else
        return LogArgumentKind::string;
}

template <LogArgumentType T>
LogArgument toLogArgument(const T& value) {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return LogArgument{std::in_place_type<bool>, value};
    } else if constexpr (std::is_floating_point_v<U>) {
        return LogArgument{std::in_place_type<double>, static_cast<double>(value)};
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        return LogArgument{std::in_place_type<std::int64_t>, static_cast<std::int64_t>(value)};
    } else if constexpr (std::is_integral_v<U>) {
        return LogArgument{std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(value)};
    } else if constexpr (std::is_array_v<T>) {
        // A character array: stop at its first NUL, never read past its end.
        const auto end = std::find(std::begin(value), std::end(value), '\0');
        return LogArgument{std::in_place_type<std::string_view>, std::string_view(value, end - value)};
    } else if constexpr (std::is_pointer_v<U>) {
        return LogArgument{std::in_place_type<std::string_view>,
                           value == nullptr ? std::string_view("(null)") : std::string_view(value)};
    } else {
        return LogArgument{std::in_place_type<std::string_view>, std::string_view(value)};
    }
}

// Width and precision are capped so that a format can never ask for an unbounded field.
inline constexpr int logFieldLimit = 512;

// The parts of a format string, shared by the compile-time check and the renderer.
namespace logformat {

enum class LogPrivacy : std::uint8_t { automatic, visible, hidden };

// How an integer argument prints: as a number, or as "true"/"false" ({bool}) or "YES"/"NO" ({BOOL}).
enum class LogValueStyle : std::uint8_t { plain, trueFalse, yesNo };

namespace logflag {
inline constexpr std::uint8_t leftAlign = 1, sign = 2, space = 4, zeroPad = 8, alternate = 16;
}

// One conversion of a format string, from its '%' on.
struct LogSpecifier {
    std::size_t length = 0;  // characters consumed, at least 1 (the '%')
    bool valid = false;
    bool percent = false;  // "%%"
    LogPrivacy privacy = LogPrivacy::automatic;
    LogValueStyle style = LogValueStyle::plain;
    std::uint8_t flags = 0;
    int width = -1;
    bool widthFromArgument = false;
    int precision = -1;
    bool precisionFromArgument = false;
    char conversion = 0;
};

constexpr bool isIntegerConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
}
constexpr bool isFloatingConversion(char c) {
    return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G';
}
constexpr bool isStringConversion(char c) {
    return c == 's' || c == '@';
}

inline LogArgumentKind argumentKind(const LogArgument& argument) {
    return static_cast<LogArgumentKind>(argument.index());
}

// Whether a conversion takes an argument of this kind. Booleans count as integers.
constexpr bool conversionAccepts(char conversion, LogArgumentKind kind) {
    if (isStringConversion(conversion)) return kind == LogArgumentKind::string;
    if (isFloatingConversion(conversion)) return kind == LogArgumentKind::floating;
    return kind == LogArgumentKind::signedInteger || kind == LogArgumentKind::unsignedInteger ||
           kind == LogArgumentKind::boolean;
}

constexpr bool isWidthArgumentKind(LogArgumentKind kind) {
    return kind == LogArgumentKind::signedInteger || kind == LogArgumentKind::unsignedInteger;
}

// Dynamic strings are private unless marked public; scalars are public unless marked private.
constexpr bool isPrivate(const LogSpecifier& specifier) {
    if (specifier.privacy == LogPrivacy::automatic) return isStringConversion(specifier.conversion);
    return specifier.privacy == LogPrivacy::hidden;
}

namespace detail {
constexpr bool applyDecorator(std::string_view word, LogSpecifier& specifier) {
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "public" || word == "private") {
        if (specifier.privacy != LogPrivacy::automatic) return false;
        specifier.privacy = word == "public" ? LogPrivacy::visible : LogPrivacy::hidden;
        return true;
    }
    if (word == "bool" || word == "BOOL") {
        if (specifier.style != LogValueStyle::plain) return false;
        specifier.style = word == "bool" ? LogValueStyle::trueFalse : LogValueStyle::yesNo;
        return true;
    }
    return false;
}

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace detail

// Parses the conversion at the start of `text` (which begins with '%'). Usable at compile time. An invalid
// conversion still consumes as much as a valid one would, so the text after it stays intact.
constexpr LogSpecifier parseLogSpecifier(std::string_view text) {
    LogSpecifier spec;
    std::size_t i = 1;
    bool decoratorsValid = true;
    if (i < text.size() && text[i] == '%') {
        spec.valid = spec.percent = true;
        spec.length = 2;
        return spec;
    }
    if (i < text.size() && text[i] == '{') {
        const std::size_t close = text.find('}', i);
        if (close == std::string_view::npos) {
            spec.length = text.size();
            return spec;
        }
        std::string_view decorators = text.substr(i + 1, close - i - 1);
        while (decoratorsValid) {
            const std::size_t comma = decorators.find(',');
            decoratorsValid = detail::applyDecorator(decorators.substr(0, comma), spec);
            if (comma == std::string_view::npos) break;
            decorators.remove_prefix(comma + 1);
        }
        i = close + 1;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-')
            spec.flags |= logflag::leftAlign;
        else if (c == '+')
            spec.flags |= logflag::sign;
        else if (c == ' ')
            spec.flags |= logflag::space;
        else if (c == '0')
            spec.flags |= logflag::zeroPad;
        else if (c == '#')
            spec.flags |= logflag::alternate;
        else
            break;
    }
    const auto readNumber = [&](int& into) {
        into = 0;
        while (i < text.size() && detail::isDigit(text[i])) {
            into = std::min(into * 10 + (text[i] - '0'), logFieldLimit);
            ++i;
        }
    };
    if (i < text.size() && text[i] == '*') {
        spec.widthFromArgument = true;
        ++i;
    } else if (i < text.size() && detail::isDigit(text[i])) {
        readNumber(spec.width);
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] == '*') {
            spec.precisionFromArgument = true;
            ++i;
        } else {
            readNumber(spec.precision);
        }
    }
    // Length modifiers are accepted as written elsewhere; the typed argument decides the value's width.
    while (i < text.size() && (text[i] == 'h' || text[i] == 'l' || text[i] == 'L' || text[i] == 'j' ||
                               text[i] == 'z' || text[i] == 't'))
        ++i;
    if (i >= text.size()) {
        spec.length = text.size();
        return spec;
    }
    spec.conversion = text[i];
    spec.length = i + 1;
    const bool known = isIntegerConversion(spec.conversion) || isFloatingConversion(spec.conversion) ||
                       isStringConversion(spec.conversion);
    const bool styleFits = spec.style == LogValueStyle::plain || isIntegerConversion(spec.conversion);
    spec.valid = decoratorsValid && known && styleFits;
    return spec;
}

}  // namespace logformat

enum class LogFormatCheck : std::uint8_t {
    ok,
    invalidSpecifier,
    missingArgument,
    extraArgument,
    wrongArgumentType
};

// Checks a format against the kinds of the arguments that will fill it.
constexpr LogFormatCheck checkLogFormat(std::string_view format, std::span<const LogArgumentKind> kinds) {
    std::size_t next = 0;
    // `conversion` 0 takes a field width or precision.
    const auto take = [&](char conversion) {
        if (next >= kinds.size()) return LogFormatCheck::missingArgument;
        const LogArgumentKind kind = kinds[next++];
        const bool fits = conversion == 0 ? logformat::isWidthArgumentKind(kind)
                                          : logformat::conversionAccepts(conversion, kind);
        return fits ? LogFormatCheck::ok : LogFormatCheck::wrongArgumentType;
    };
    for (std::size_t i = format.find('%'); i != std::string_view::npos; i = format.find('%', i)) {
        const logformat::LogSpecifier spec = logformat::parseLogSpecifier(format.substr(i));
        i += spec.length;
        if (!spec.valid) return LogFormatCheck::invalidSpecifier;
        if (spec.percent) continue;
        if (spec.widthFromArgument)
            if (auto r = take(0); r != LogFormatCheck::ok) return r;
        if (spec.precisionFromArgument)
            if (auto r = take(0); r != LogFormatCheck::ok) return r;
        if (auto r = take(spec.conversion); r != LogFormatCheck::ok) return r;
    }
    return next == kinds.size() ? LogFormatCheck::ok : LogFormatCheck::extraArgument;
}

template <LogArgumentType... Args>
constexpr LogFormatCheck checkLogFormat(std::string_view format) {
    constexpr std::array<LogArgumentKind, sizeof...(Args)> kinds{logArgumentKindOf<Args>()...};
    return checkLogFormat(format, kinds);
}

namespace detail {
// Never defined: reaching one of these while building a `LogFormat` makes the program ill-formed, and the
// name says why.
void logFormatMustBeNulTerminated();
void logFormatHasInvalidSpecifier();
void logFormatHasTooFewArguments();
void logFormatHasTooManyArguments();
void logFormatArgumentTypeDoesNotMatch();
}  // namespace detail

// A log format string. It can only be built from a string literal (or a constant character array) at
// compile time, and the build fails when the specifiers do not fit the arguments, so a format never
// comes from data.
template <typename... Args>
class LogFormat {
public:
    template <std::size_t N>
    consteval LogFormat(const char (&text)[N]) : text_(text, N - 1) {
        if (text[N - 1] != '\0') detail::logFormatMustBeNulTerminated();
        switch (checkLogFormat<Args...>(text_)) {
            case LogFormatCheck::ok:
                break;
            case LogFormatCheck::invalidSpecifier:
                detail::logFormatHasInvalidSpecifier();
                break;
            case LogFormatCheck::missingArgument:
                detail::logFormatHasTooFewArguments();
                break;
            case LogFormatCheck::extraArgument:
                detail::logFormatHasTooManyArguments();
                break;
            case LogFormatCheck::wrongArgumentType:
                detail::logFormatArgumentTypeDoesNotMatch();
                break;
        }
    }

    constexpr std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

// The longest text one string argument puts into a line, in bytes: titles, classes and names come from
// other programs and may be megabytes long. A longer one is cut before a whole character and ends in "…".
inline constexpr std::size_t maximumLoggedTextLength = 300;

// Renders a format with its arguments. Private values print as "<private>". A mismatch that escaped the
// compile-time check prints a marker in place of the value ("<missing argument>", "<wrong argument
// type>", "<invalid format>"); surplus arguments are ignored. Never reads past the arguments given.
std::string renderLogMessage(std::string_view format, std::span<const LogArgument> arguments);

}  // namespace quorvane
