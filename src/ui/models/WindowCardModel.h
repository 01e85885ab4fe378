#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "ui/models/BoardOutline.h"

// The board's window card and the row inside it: the card's four states, its look and help text, the
// row's content, hint and accessibility actions, and the Unassigned shortcut's title. A current card
// (the Unassigned column, the active project's tile) shows the window's live state.
namespace quorvane {

// What the board knows that every card reads.
struct WindowCardContext {
    bool controlsEnabled = false;
    bool admitsExplicitCommands = false;
    bool working = false;
    std::optional<WindowIdentifier> highlightedWindow;
    std::optional<WindowIdentifier> focusedCard;
    std::optional<WindowIdentifier> actionsWindow;
    std::optional<WindowIdentifier> dragging;
    // The active project's windows that its last layout could not lay out, each with the sentence that
    // says why.
    std::unordered_map<WindowIdentifier, std::string> layoutFailures;
};

struct WindowCardState {
    bool focused = false;
    bool enabled = false;
    bool highlighted = false;
    bool keyboardFocused = false;

    friend bool operator==(const WindowCardState&, const WindowCardState&) = default;
};

WindowCardState windowCardState(const WindowDescriptor& window, bool isCurrent,
                                const WindowCardContext& board);

struct WindowCardLook {
    BoardColor fill = boardClear;
    BoardOutline border;
    // 0.45 while the card's row is being dragged.
    double opacity = 1;

    friend bool operator==(const WindowCardLook&, const WindowCardLook&) = default;
};

WindowCardLook windowCardLook(const WindowCardState& state, bool isDark, bool isDragged);

// "App: Title — Focused. Click to focus. Drag to move between projects, or use the … button for more."
std::string windowCardHelp(const WindowDescriptor& window, bool isCurrent, bool focused);

// The board's highlighted window after the pointer entered (`entered`) or left the card of `window`:
// entering takes the highlight while commands are admitted; leaving clears only this card's own.
std::optional<WindowIdentifier> windowCardHover(const std::optional<WindowIdentifier>& highlighted,
                                                const WindowIdentifier& window, bool entered,
                                                bool admitsExplicitCommands);

// "Unassigned (3)".
std::string unassignedShortcutTitle(std::size_t count);

// ---- The row ----

enum class WindowRowSymbol { none, focused, minimized, notLaidOut };

struct WindowRowContent {
    std::string title;
    // The title in the secondary style: a minimised window of a current card.
    bool secondaryTitle = false;
    WindowRowSymbol symbol = WindowRowSymbol::none;
    std::string hint;
    // "Focus window" is offered.
    bool offersFocusAction = false;
    // "Window actions" is offered; also the actions button's enabled state.
    bool offersWindowActions = false;
    // "Window actions for Title".
    std::string actionsLabel;

    friend bool operator==(const WindowRowContent&, const WindowRowContent&) = default;
};

WindowRowContent windowRowContent(const WindowDescriptor& window, bool isCurrent,
                                  const WindowCardState& state, const WindowCardContext& board);

// The symbol's name and accessibility label; empty for none.
std::string windowRowSymbolName(WindowRowSymbol symbol);
std::string windowRowSymbolLabel(WindowRowSymbol symbol);

// Explicit commands admitted and no board operation running.
bool windowActionsAllowed(const WindowCardContext& board);

// The actions button shows while the card is highlighted or keyboard-focused or its popover is open; it
// keeps its place while hidden.
bool windowActionsButtonVisible(const WindowIdentifier& window, const WindowCardState& state,
                                const WindowCardContext& board);

inline constexpr const char* windowActionsHelp =
    "Move to another project or display, or change its place in the layout";

}  // namespace quorvane
