#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/Signal.h"
#include "model/WindowIdentifier.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardNavigationActions.h"
#include "ui/models/ProjectBoardState.h"

namespace quorvane {

class AppRuntimeController;
class BoardDragAndDrop;
class BoardOperations;
class BoardExternalDrag;
class SettingsRouter;
class ProjectStore;
struct ProjectLayoutResult;
struct WindowDescriptor;

// How many columns of the strip show at once and how wide each one is.
// The windows that `result` could not lay out and that are bound to a live window in `store`, each with
// the sentence that says why: what the board marks on their cards.
std::unordered_map<WindowIdentifier, std::string> layoutFailuresOf(const ProjectLayoutResult& result,
                                                                   const ProjectStore& store);

struct BoardGridColumns {
    double columnWidth = 0;
    int columnCount = 1;

    friend bool operator==(const BoardGridColumns&, const BoardGridColumns&) = default;
};

// `columnCount` columns, 1 to 3, that share the board's 616-point content width with 8 points between
// them: 616, 304 or 200 points. More columns than 3 scroll at 200 points.
BoardGridColumns boardGridColumns(std::size_t columns);

// What the board reads of the desktop and of the user's appearance choice.
struct ProjectBoardEnvironment {
    // The desktop renders dark (its colour scheme).
    bool desktopPrefersDark = false;
    bool reduceTransparency = false;
    bool reduceMotion = false;
    AppearancePreference appearance = AppearancePreference::system;

    friend bool operator==(const ProjectBoardEnvironment&, const ProjectBoardEnvironment&) = default;
};

// Which sections of the board show, top to bottom.
struct ProjectBoardSections {
    // Without accessibility trust the strip and notices give way to the access prompt.
    bool accessibilityRequired = false;
    bool notices = false;
    bool unassignedColumn = false;
    bool busyRow = false;
    bool message = false;
    bool controlBar = false;

    friend bool operator==(const ProjectBoardSections&, const ProjectBoardSections&) = default;
};

// The board's content, free of any toolkit: what it was built with, its own state, and the values
// derived from the runtime on every read. The widgets render it and forward input to it; the models of
// the board's sections build on it. Main thread.
class ProjectBoardView {
public:
    static constexpr double boardWidth = 640;
    static constexpr double padding = 12;
    static constexpr double columnSpacing = 8;
    static constexpr double sectionSpacing = 8;
    static constexpr double cornerRadius = 12;
    static constexpr int maximumVisibleColumns = 3;
    // Above a placement-only board's content, below the top of the screen.
    static constexpr double placementOnlyTopPadding = 8;

    ProjectBoardView(AppRuntimeController& runtime, SettingsRouter& settingsRouter,
                     std::optional<BoardNavigationActions> navigation, bool usesWindowGlass,
                     bool isPlacementOnly, std::shared_ptr<BoardExternalDrag> externalDrag);
    ~ProjectBoardView();
    ProjectBoardView(const ProjectBoardView&) = delete;
    ProjectBoardView& operator=(const ProjectBoardView&) = delete;

    // ---- What the presenter built the board with ----
    AppRuntimeController& runtime() const { return runtime_; }
    SettingsRouter& settingsRouter() const { return settingsRouter_; }
    const std::optional<BoardNavigationActions>& navigation() const { return navigation_; }
    bool usesWindowGlass() const { return usesWindowGlass_; }
    bool isPlacementOnly() const { return isPlacementOnly_; }
    const std::shared_ptr<BoardExternalDrag>& externalDrag() const { return externalDrag_; }
    // The space above the content: none on a full board; on a placement-only board 8 points plus how far
    // it rises into the panel along the screen's top edge.
    double topPadding() const { return topPadding_; }
    void setTopPadding(double padding) { topPadding_ = padding; }
    // Run each time the board is shown: a window dragged in from another application drops here.
    void installExternalDrop();

    // ---- The desktop and the appearance choice ----
    const ProjectBoardEnvironment& environment() const { return environment_; }
    void setEnvironment(const ProjectBoardEnvironment& environment);
    // The application's own way to open the settings window, used when `navigation` is absent.
    void setOpenSettingsFallback(std::function<void()> openSettings) {
        openSettingsFallback_ = std::move(openSettings);
    }
    void openSettings() const;

    // ---- The board's own state ----
    const ProjectBoardState& state() const { return state_; }
    // Edits the state and tells the observers.
    template <class Fn>
    void update(Fn&& edit) {
        std::forward<Fn>(edit)(state_);
        changed_.emit();
    }

    // The board's operations and its message and busy-feedback timers, alive as long as the board.
    BoardOperations& operations() const { return *operations_; }
    // The board's drag and drop over the running workspace, alive as long as the board.
    BoardDragAndDrop& dragAndDrop() const { return *dragAndDrop_; }

    // ---- Derived on every read ----
    bool isDarkAppearance() const;
    bool isBusy() const;
    bool controlsEnabled() const;
    bool canForgetRecords() const;
    std::optional<std::string> displayedMessage() const;
    // The active project's windows that its last layout could not lay out, with the sentence of each.
    std::unordered_map<WindowIdentifier, std::string> layoutFailures() const;
    bool showsArrangementFeedback() const { return state_.arrangementFeedbackID.has_value(); }
    // Discovered windows of no project, in discovery order.
    std::vector<WindowDescriptor> unassignedWindows() const;
    bool preservesControlAppearance() const;
    BoardGridColumns gridColumns() const;
    // The height of a project tile's miniature showing `windows` (the tile's windows): the displays'
    // shape at the column's inner width, with a caption line when the windows stand on a display.
    double tilePreviewHeight(const std::vector<WindowDescriptor>& windows) const;
    ProjectBoardSections sections() const;

    // `callback` runs after every change of the state, the environment or anything the derived values
    // read; a widget repaints once per turn of its event loop however many arrive.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    bool hasUnassignedWindows() const;
    bool admitsExplicitCommands() const;
    bool workspaceIsBusy() const;
    void followRuntime();

    AppRuntimeController& runtime_;
    SettingsRouter& settingsRouter_;
    std::optional<BoardNavigationActions> navigation_;
    bool usesWindowGlass_ = false;
    bool isPlacementOnly_ = false;
    double topPadding_ = 0;
    std::shared_ptr<BoardExternalDrag> externalDrag_;
    std::function<void()> openSettingsFallback_;
    ProjectBoardEnvironment environment_;
    ProjectBoardState state_;
    Signal<> changed_;
    std::vector<Connection> followed_;
    // Last: its timers and tasks end before the state they read.
    std::shared_ptr<BoardOperations> operations_;
    // Holds the operations; goes first.
    std::unique_ptr<BoardDragAndDrop> dragAndDrop_;
};

}  // namespace quorvane
