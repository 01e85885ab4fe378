#pragma once

#include <array>
#include <string_view>

// The names the accessibility interface speaks in: attributes, notifications, actions and the role texts
// that window reads return. They are the system's own vocabulary and appear verbatim in step records.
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

// Every notification an observer can register; anything else is unsupported.
inline constexpr std::array<std::string_view, 7> all{
    windowCreated, focusedWindowChanged, elementDestroyed, windowMiniaturized, windowDeminiaturized, moved,
    resized,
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

}  // namespace quorvane::ax
