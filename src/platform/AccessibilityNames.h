#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// The names the accessibility-style window model speaks in: attributes, notifications, actions and the
// role texts that window reads return. They are names in the code; texts people read use `words`.
namespace quorvane::ax {

namespace attribute {
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view frontmost = "AXFrontmost";
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view identifier = "AXIdentifier";
inline constexpr std::string_view document = "AXDocument";
inline constexpr std::string_view minimized = "AXMinimized";
inline constexpr std::string_view focused = "AXFocused";
inline constexpr std::string_view main = "AXMain";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view fullScreen = "AXFullScreen";
// Maximised by the window manager, in either direction; only ending that state is written.
inline constexpr std::string_view maximized = "AXMaximized";
inline constexpr std::string_view enhancedUserInterface = "AXEnhancedUserInterface";
}  // namespace attribute

namespace notification {
inline constexpr std::string_view windowCreated = "AXWindowCreated";
inline constexpr std::string_view focusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr std::string_view elementDestroyed = "AXUIElementDestroyed";
inline constexpr std::string_view windowMiniaturized = "AXWindowMiniaturized";
inline constexpr std::string_view windowDeminiaturized = "AXWindowDeminiaturized";
inline constexpr std::string_view moved = "AXMoved";
inline constexpr std::string_view resized = "AXResized";
inline constexpr std::string_view titleChanged = "AXTitleChanged";

// Every notification an observer can register; anything else is unsupported.
inline constexpr std::array<std::string_view, 8> all{
    windowCreated, focusedWindowChanged, elementDestroyed, windowMiniaturized, windowDeminiaturized, moved,
    resized,       titleChanged,
};

// Whether `name` is one of the notifications above.
constexpr bool isSupported(std::string_view name) {
    for (const auto supported : all)
        if (supported == name) return true;
    return false;
}
}  // namespace notification

namespace action {
inline constexpr std::string_view raise = "AXRaise";
}  // namespace action

namespace role {
inline constexpr std::string_view application = "AXApplication";
inline constexpr std::string_view window = "AXWindow";
}  // namespace role

namespace subrole {
inline constexpr std::string_view standardWindow = "AXStandardWindow";
inline constexpr std::string_view dialog = "AXDialog";
inline constexpr std::string_view floatingWindow = "AXFloatingWindow";
inline constexpr std::string_view unknown = "AXUnknown";
}  // namespace subrole

// What a person reads for an attribute, notification or action name in steps, views and logs:
// "minimised state", "position", "size", "focused window", "raise"…; any other name as it is.
constexpr std::string_view words(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 25> table{{
        {attribute::windows, "windows"},
        {attribute::focusedWindow, "focused window"},
        {attribute::frontmost, "frontmost state"},
        {attribute::role, "role"},
        {attribute::subrole, "window type"},
        {attribute::title, "title"},
        {attribute::identifier, "window role"},
        {attribute::document, "document"},
        {attribute::minimized, "minimised state"},
        {attribute::focused, "focused state"},
        {attribute::main, "main window"},
        {attribute::position, "position"},
        {attribute::size, "size"},
        {attribute::fullScreen, "full screen"},
        {attribute::maximized, "maximised state"},
        {attribute::enhancedUserInterface, "enhanced user interface"},
        {notification::windowCreated, "window created"},
        {notification::focusedWindowChanged, "focused window changed"},
        {notification::elementDestroyed, "window destroyed"},
        {notification::windowMiniaturized, "window minimised"},
        {notification::windowDeminiaturized, "window restored"},
        {notification::moved, "window moved"},
        {notification::resized, "window resized"},
        {notification::titleChanged, "title changed"},
        {action::raise, "raise"},
    }};
    for (const auto& [axName, text] : table)
        if (axName == name) return text;
    return name;
}

// The X11 window type in words for a window's role and subrole: "normal window", "dialog", "utility",
// "unknown"; the role in words ("window", "application") without a subrole; any other name as it is;
// empty without either.
constexpr std::string_view windowTypeWords(std::optional<std::string_view> roleName,
                                           std::optional<std::string_view> subroleName) {
    if (subroleName) {
        if (*subroleName == subrole::standardWindow) return "normal window";
        if (*subroleName == subrole::dialog) return "dialog";
        if (*subroleName == subrole::floatingWindow) return "utility";
        if (*subroleName == subrole::unknown) return "unknown";
        return *subroleName;
    }
    if (roleName) {
        if (*roleName == role::window) return "window";
        if (*roleName == role::application) return "application";
        return *roleName;
    }
    return {};
}

}  // namespace quorvane::ax
