/*
 * Checks the functions that turn a window descriptor and a board context into what a card and its
 * row show. Data runs one way: windowCardState combines the window, the board and whether the card
 * is in the current project, and the state it returns feeds the look, help, row and actions-button
 * functions. The state is a value, so it has to be computed again after each change to the board.
 * Hovering stands apart as a step from the old highlight to the new one. No application runs here;
 * the inputs are built by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/models/WindowCardModel.h"

// The window card's and row's values as tables over the window's state and the board's.
namespace quorvane::testing {
namespace {

// Each window built here has the same identifier, 7/70, so a board entry keyed by it matches
// whatever the title or flags. A case that needs two distinct windows must therefore build its own
// identifiers.
WindowDescriptor windowNamed(const char* title, bool minimized = false, bool focused = false) {
    WindowDescriptor window;
    window.id = WindowIdentifier{7, 70};
    window.applicationName = "Editor";
    window.title = title;
    window.isMinimized = minimized;
    window.isFocused = focused;
    return window;
}

TEST(WindowCardModelTest, StatesTextsAndSymbolsFollowTheWindowAndTheCardsPlace) {
    WindowCardContext board;
    board.controlsEnabled = true;
    board.admitsExplicitCommands = true;
    struct Case {
        const char* name;
        WindowDescriptor window;
        bool isCurrent;
        // The initialisers in the table begin with focused and enabled. A focused window gives
        // {true, true} on its current card but {false, true} on another project's card.
        WindowCardState state;
        WindowRowSymbol symbol;
        bool secondaryTitle;
        std::string help;
        std::string hint;
    };
    const std::string drag = " Drag to move between projects, or use the … button for more.";
    const std::string restoreHint =
        "Restore this window in its app to focus it. You can still move it using Window actions.";
    // The two minimised rows differ only in isCurrent. On the current card the window cannot be
    // focused from the board, so the card is disabled, the title turns secondary and the hint
    // tells how to restore it. In another project a click still works, so the card stays enabled
    // with the ordinary hint.
    const std::vector<Case> cases{
        {"focused, current",
         windowNamed("Notes", false, true),
         true,
         {true, true, false, false},
         WindowRowSymbol::focused,
         false,
         "Editor: Notes — Focused. Click to focus." + drag,
         "Focus this window"},
        {"focused elsewhere shows no focus",
         windowNamed("Notes", false, true),
         false,
         {false, true, false, false},
         WindowRowSymbol::none,
         false,
         "Editor: Notes. Click to focus." + drag,
         "Focus this window"},
        {"minimised, current",
         windowNamed("Notes", true),
         true,
         {false, false, false, false},
         WindowRowSymbol::minimized,
         true,
         "Editor: Notes — Minimized. Restore this window in its app to focus it." + drag,
         restoreHint},
        {"minimised in another project",
         windowNamed("Notes", true),
         false,
         {false, true, false, false},
         WindowRowSymbol::minimized,
         false,
         "Editor: Notes — Minimized. Click to focus." + drag,
         "Focus this window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowCardState state = windowCardState(c.window, c.isCurrent, board);
        EXPECT_EQ(state, c.state);
        // The focus wording comes from state.focused, not from the descriptor: the second case has
        // isFocused set, yet its help leaves out "Focused".
        EXPECT_EQ(windowCardHelp(c.window, c.isCurrent, state.focused), c.help);
        const WindowRowContent row = windowRowContent(c.window, c.isCurrent, state, board);
        EXPECT_EQ(row.symbol, c.symbol);
        EXPECT_EQ(row.secondaryTitle, c.secondaryTitle);
        EXPECT_EQ(row.hint, c.hint);
        // The focus action goes away with a disabled card, while the window actions remain in all
        // four cases, since a minimised window can still be moved.
        EXPECT_EQ(row.offersFocusAction, c.state.enabled);
        EXPECT_TRUE(row.offersWindowActions);
        EXPECT_EQ(row.actionsLabel, "Window actions for Notes");
    }
}

// A window the active project's last layout could not lay out is marked on its current card, focused or
// not, and its hint says why; the same window shown elsewhere is not marked.
TEST(WindowCardModelTest, AWindowItsLayoutCouldNotPlaceIsMarkedWithTheReason) {
    WindowCardContext board;
    board.controlsEnabled = true;
    board.admitsExplicitCommands = true;
    const std::string reason = "Too large for its place";
    board.layoutFailures.emplace(WindowIdentifier{7, 70}, reason);
    // Without a recorded failure these two passes would give the focused symbol and none, so
    // together they show that the failure mark replaces both.
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        const WindowDescriptor window = windowNamed("Notes", false, focused);
        const WindowRowContent current =
            windowRowContent(window, true, windowCardState(window, true, board), board);
        EXPECT_EQ(current.symbol, WindowRowSymbol::notLaidOut);
        EXPECT_EQ(current.hint, reason);
        EXPECT_EQ(windowRowSymbolName(current.symbol), "exclamationmark.triangle");
        EXPECT_EQ(windowRowSymbolLabel(current.symbol), "Not laid out");
        const WindowRowContent elsewhere =
            windowRowContent(window, false, windowCardState(window, false, board), board);
        EXPECT_NE(elsewhere.symbol, WindowRowSymbol::notLaidOut);
        EXPECT_EQ(elsewhere.hint, "Focus this window");
    }
}

TEST(WindowCardModelTest, HighlightKeyboardFocusAndTheBorderThatWins) {
    const WindowDescriptor window = windowNamed("Notes", false, true);
    WindowCardContext board;
    board.controlsEnabled = true;
    board.admitsExplicitCommands = true;
    // The window is now focused and highlighted at once, so two borders compete for the card.
    board.highlightedWindow = window.id;
    WindowCardState state = windowCardState(window, true, board);
    EXPECT_TRUE(state.highlighted);
    const BoardColor primary = boardColor(BoardPaletteRole::primary, true);
    EXPECT_EQ(windowCardLook(state, true, false).border, (BoardOutline{primary.opacity(0.5), 1}))
        << "focus outranks the hover border";
    // The highlight stays set, so the keyboard border has to win over both others; the line width
    // goes from 1 to 1.5.
    board.focusedCard = window.id;
    state = windowCardState(window, true, board);
    EXPECT_EQ(windowCardLook(state, true, false).border.lineWidth, 1.5) << "keyboard focus wins";
    EXPECT_EQ(windowCardLook(state, false, true).opacity, 0.45);
    EXPECT_EQ(windowCardLook(state, false, false).fill, boardWhite.opacity(0.42));

    // Without explicit commands nothing highlights and every card is disabled.
    board.admitsExplicitCommands = false;
    // The board still names this window as highlighted and as the focused card, so the highlight
    // is lost through the flags and not for want of an identifier.
    board.controlsEnabled = false;
    state = windowCardState(window, false, board);
    EXPECT_FALSE(state.highlighted);
    EXPECT_FALSE(state.enabled);
    EXPECT_FALSE(windowRowContent(window, false, state, board).offersWindowActions);
}

// Entering b may be reported before leaving a. The highlight goes none, a, b, and the late leave
// of a keeps b because a leave clears only its own window. Leaving b at the end gives none.
TEST(WindowCardModelTest, LeavingACardNeverClearsAnotherCardsHighlight) {
    const WindowIdentifier a{1, 1};
    const WindowIdentifier b{1, 2};
    std::optional<WindowIdentifier> highlighted;
    highlighted = windowCardHover(highlighted, a, true, true);
    highlighted = windowCardHover(highlighted, b, true, true);
    highlighted = windowCardHover(highlighted, a, false, true);
    EXPECT_EQ(highlighted, b);
    highlighted = windowCardHover(highlighted, a, true, false);
    EXPECT_EQ(highlighted, b) << "entering without commands takes nothing";
    highlighted = windowCardHover(highlighted, b, false, true);
    EXPECT_EQ(highlighted, std::nullopt);
    EXPECT_EQ(unassignedShortcutTitle(3), "Unassigned (3)");
}

TEST(WindowCardModelTest, TheActionsButtonShowsOnHoverFocusOrAnOpenPopover) {
    const WindowDescriptor window = windowNamed("Notes");
    WindowCardContext board;
    WindowCardState state;
    EXPECT_FALSE(windowActionsButtonVisible(window.id, state, board));
    state.keyboardFocused = true;
    EXPECT_TRUE(windowActionsButtonVisible(window.id, state, board));
    // The reset removes keyboard focus, so the open popover is the only reason left for the button
    // to show.
    state = {};
    board.actionsWindow = window.id;
    EXPECT_TRUE(windowActionsButtonVisible(window.id, state, board));
}

}  // namespace
}  // namespace quorvane::testing
