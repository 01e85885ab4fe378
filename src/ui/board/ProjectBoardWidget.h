#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/Signal.h"
#include "ui/models/ProjectBoardView.h"

class QLabel;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace quorvane {

class BoardEdgeScrolling;

struct VirtualProject;

// The widgets of the board's sections, each built by the section's own code inside the widget of the
// board it goes into (`parent`): a widget without a parent that shows itself is a window of its own, and the
// toolkit closes the open board when one shows. A section left unset shows nothing (a project tile shows
// the project's name).
struct BoardSectionWidgets {
    using Make = std::function<QWidget*(ProjectBoardView&, QWidget* parent)>;
    Make notices;
    Make accessPrompt;
    Make unassignedRow;
    Make unassignedColumn;
    std::function<QWidget*(ProjectBoardView&, const VirtualProject&, QWidget* parent)> projectTile;
    Make busyRow;
    Make controlBar;
};

// The board's root widget: renders the board model's sections top to bottom (notices, the strip of
// columns or the access prompt, the busy row, the message, the control bar) on its background, and
// rebuilds them once per turn of the event loop however many changes arrive.
class ProjectBoardWidget final : public QWidget {
public:
    ProjectBoardWidget(ProjectBoardView& board, BoardSectionWidgets sections, QWidget* parent = nullptr);
    ~ProjectBoardWidget() override;

    ProjectBoardView& board() const { return board_; }
    // The board's root widget that holds `widget`, if any: the origin of the board's space.
    static ProjectBoardWidget* containing(const QWidget* widget);
    // Rebuilds at once (tests; the event loop does it otherwise).
    void rebuild();
    int rebuildCount() const { return rebuilds_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the board lays out; a change of anything else only repaints.
    struct Structure {
        ProjectBoardSections sections;
        BoardGridColumns columns;
        std::vector<std::pair<std::string, std::string>> projects;
        std::optional<std::string> message;
        bool dark = false;

        friend bool operator==(const Structure&, const Structure&) = default;
    };

    Structure structure() const;
    void scheduleRebuild();
    void clearSections();
    void scrollToActiveProject();
    // Scrolls the strip so that the project's column meets its right (`trailing`) or left edge.
    void scrollToProject(const ProjectID& project, bool trailing);
    // Keeps the board's canvas frame (the strip's viewport) and its project columns' frames, in the
    // board's coordinates, current.
    void publishFrames();

    ProjectBoardView& board_;
    BoardSectionWidgets sections_;
    QVBoxLayout* layout_ = nullptr;
    QScrollArea* strip_ = nullptr;
    Structure builtStructure_;
    Connection connection_;
    std::shared_ptr<BoardEdgeScrolling> edgeScrolling_;
    bool rebuildScheduled_ = false;
    bool scrolledToActive_ = false;
    int rebuilds_ = 0;
};

}  // namespace quorvane
