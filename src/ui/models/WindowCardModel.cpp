/*
 * Computes what a window card and its row display, from nothing but the arguments: the window, the
 * board's context and the card's flags. windowCardState comes first, because the look, the row
 * content and the actions button read the flags it settles. Hovering feeds back into this:
 * windowCardHover gives the next highlighted window, which the context then carries into the next
 * round of states.
 */
#include "ui/models/WindowCardModel.h"

namespace quorvane {

WindowCardState windowCardState(const WindowDescriptor& window, bool isCurrent,
                                const WindowCardContext& board) {
    WindowCardState state;
    state.focused = isCurrent && window.isFocused;
    // Minimising disables a card only where it is current. The same window on another project's
    // tile stays enabled as long as the board's controls are.
    state.enabled = board.controlsEnabled && !(isCurrent && window.isMinimized);
    // An empty optional equals no id, so without a highlighted window no card matches. Keyboard
    // focus below does not depend on commands being admitted.
    state.highlighted = board.admitsExplicitCommands && board.highlightedWindow == window.id;
    state.keyboardFocused = board.focusedCard == window.id;
    return state;
}

WindowCardLook windowCardLook(const WindowCardState& state, bool isDark, bool isDragged) {
    const BoardColor primary = boardColor(BoardPaletteRole::primary, isDark);
    WindowCardLook look;
    if (isDark)
        look.fill = primary.opacity(state.highlighted ? 0.07 : 0.025);
    else
        look.fill = boardWhite.opacity(state.highlighted ? 0.42 : 0.24);
    // The first match wins. A card that is both keyboard-focused and highlighted gets the 1.5
    // accent border, and its highlight shows only in the fill, 0.07 instead of 0.025 when dark.
    // With none of the three flags the default border stays.
    if (state.keyboardFocused)
        look.border = {boardColor(BoardPaletteRole::accent, isDark).opacity(0.85), 1.5};
    else if (state.focused)
        look.border = {primary.opacity(0.5), 1};
    else if (state.highlighted)
        look.border = {primary.opacity(0.14), 1};
    look.opacity = isDragged ? 0.45 : 1;
    return look;
}

std::string windowCardHelp(const WindowDescriptor& window, bool isCurrent, bool focused) {
    std::string help = window.applicationName + ": " + window.displayTitle();
    if (focused)
        help += " — Focused";
    else if (window.isMinimized)
        help += " — Minimized";
    help += ". ";
    // The status above ignores isCurrent, this sentence does not: a minimised, unfocused window on
    // a card that is not current reads "— Minimized. Click to focus."
    help +=
        isCurrent && window.isMinimized ? "Restore this window in its app to focus it." : "Click to focus.";
    help += " Drag to move between projects, or use the … button for more.";
    return help;
}

std::optional<WindowIdentifier> windowCardHover(const std::optional<WindowIdentifier>& highlighted,
                                                const WindowIdentifier& window, bool entered,
                                                bool admitsExplicitCommands) {
    if (entered && admitsExplicitCommands) return window;
    // Makes the order of events harmless. If the pointer enters B before the leave of A arrives,
    // the highlight is already B, and A's leave returns B unchanged. An entry without admitted
    // commands also lands here and clears a highlight this card still had.
    if (highlighted == window) return std::nullopt;
    return highlighted;
}

std::string unassignedShortcutTitle(std::size_t count) {
    return "Unassigned (" + std::to_string(count) + ")";
}

WindowRowContent windowRowContent(const WindowDescriptor& window, bool isCurrent,
                                  const WindowCardState& state, const WindowCardContext& board) {
    WindowRowContent row;
    row.title = window.displayTitle();
    const bool minimizedHere = isCurrent && window.isMinimized;
    row.secondaryTitle = minimizedHere;
    // Failures belong to the active project's layout, so they are looked up only for a current
    // card. end() stands for both "not current" and "no failure", and failure may be dereferenced
    // only when notLaidOut is true.
    const auto failure = isCurrent ? board.layoutFailures.find(window.id) : board.layoutFailures.end();
    const bool notLaidOut = failure != board.layoutFailures.end();
    if (notLaidOut)
        row.symbol = WindowRowSymbol::notLaidOut;
    else if (state.focused)
        row.symbol = WindowRowSymbol::focused;
    else if (window.isMinimized)
        row.symbol = WindowRowSymbol::minimized;
    // Same priority as the symbol: a layout failure hides the minimised hint. A minimised window
    // that is not current keeps its minimised symbol but gets the plain focus hint.
    row.hint = notLaidOut ? failure->second
               : minimizedHere
                   ? "Restore this window in its app to focus it. You can still move it using Window actions."
                   : "Focus this window";
    row.offersFocusAction = state.enabled;
    row.offersWindowActions = windowActionsAllowed(board);
    row.actionsLabel = "Window actions for " + row.title;
    return row;
}

std::string windowRowSymbolName(WindowRowSymbol symbol) {
    switch (symbol) {
        case WindowRowSymbol::focused:
            return "circle.fill";
        case WindowRowSymbol::minimized:
            return "minus.circle";
        case WindowRowSymbol::notLaidOut:
            return "exclamationmark.triangle";
        case WindowRowSymbol::none:
            break;
    }
    // Reached for none. With no default case, compilers can warn when a new symbol is not handled
    // above.
    return {};
}

std::string windowRowSymbolLabel(WindowRowSymbol symbol) {
    switch (symbol) {
        case WindowRowSymbol::focused:
            return "Focused";
        case WindowRowSymbol::minimized:
            return "Minimized";
        case WindowRowSymbol::notLaidOut:
            return "Not laid out";
        case WindowRowSymbol::none:
            break;
    }
    return {};
}

bool windowActionsAllowed(const WindowCardContext& board) {
    return board.admitsExplicitCommands && !board.working;
}

bool windowActionsButtonVisible(const WindowIdentifier& window, const WindowCardState& state,
                                const WindowCardContext& board) {
    // The last test keeps the button in place once the pointer has moved from the card into the
    // popover. Visible does not mean enabled: a keyboard-focused card shows the button even while
    // windowActionsAllowed is false.
    return state.highlighted || state.keyboardFocused || board.actionsWindow == window;
}

}  // namespace quorvane
