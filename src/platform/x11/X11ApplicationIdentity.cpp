#include "platform/x11/X11ApplicationIdentity.h"

#include <algorithm>

#include "platform/ForeignTextBounds.h"

namespace quorvane {
namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return result;
}

bool isApplication(const DesktopEntry& entry) {
    return entry.type == "Application" && !entry.hidden;
}

}  // namespace

bool isReverseDomainIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 255) return false;
    int elements = 0;
    std::size_t position = 0;
    while (position <= identifier.size()) {
        const std::size_t end = std::min(identifier.find('.', position), identifier.size());
        const std::string_view element = identifier.substr(position, end - position);
        if (element.empty() || (element.front() >= '0' && element.front() <= '9')) return false;
        if (!std::all_of(element.begin(), element.end(),
                         [](char c) { return isAsciiAlphanumeric(c) || c == '_' || c == '-'; })) {
            return false;
        }
        ++elements;
        position = end + 1;
    }
    return elements >= 2;
}

bool hasIdentifierCharacters(std::string_view identifier) {
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return isAsciiAlphanumeric(c) || c == '.' || c == '_' || c == '-';
    });
}

std::string windowClassIdentifier(std::string_view className) {
    std::string identifier = "x11.";
    for (const char c : className) identifier += isAsciiAlphanumeric(c) || c == '-' ? c : '-';
    identifier.resize(std::min(identifier.size(), maximumApplicationIdentifierBytes));
    return identifier;
}

X11ApplicationIdentity identifyApplication(std::int32_t pid, const std::optional<std::string>& applicationId,
                                           const std::optional<X11WindowClass>& windowClass,
                                           DesktopEntryIndex& entries) {
    const std::optional<std::string> className =
        windowClass && !windowClass->className.empty() ? std::optional(windowClass->className) : std::nullopt;
    std::optional<DesktopEntry> entry;
    const auto classEntry = [&] {
        return windowClass ? entries.entryForWindowClass(windowClass->instance, windowClass->className)
                           : std::nullopt;
    };
    if (applicationId && isReverseDomainIdentifier(*applicationId)) {
        // Named by its own entry, else by the entry of its window class (toolkits that install their
        // entry under another name), else by the class.
        entry = entries.entry(*applicationId);
        if (!entry) entry = classEntry();
        return {*applicationId, true, entry ? std::optional(entry->name) : className};
    }
    entry = classEntry();
    if (entry && isReverseDomainIdentifier(entry->id)) return {entry->id, true, entry->name};
    if (className)
        return {windowClassIdentifier(*className), true, entry ? std::optional(entry->name) : className};
    return {"unknown." + std::to_string(pid), false, entry ? std::optional(entry->name) : std::nullopt};
}

std::optional<DesktopEntry> desktopEntryForIdentifier(std::string_view identifier,
                                                      DesktopEntryIndex& entries) {
    if (!hasIdentifierCharacters(identifier)) return std::nullopt;
    if (auto entry = entries.entry(identifier); entry && isApplication(*entry)) return entry;
    constexpr std::string_view prefix = "x11.";
    if (!identifier.starts_with(prefix)) return std::nullopt;
    const std::string wanted = lowered(identifier);
    for (auto& entry : entries.entries()) {
        if (!isApplication(entry)) continue;
        if (entry.startupWMClass ? windowClassIdentifier(*entry.startupWMClass) == identifier
                                 : lowered(windowClassIdentifier(entry.id)) == wanted) {
            return std::move(entry);
        }
    }
    return std::nullopt;
}

}  // namespace quorvane
