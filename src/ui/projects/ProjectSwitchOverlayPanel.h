#pragma once

#include <QWidget>

#include "model/VirtualProject.h"

class QLabel;

namespace quorvane {

// The switch overlay's window: 300 × 108, never focused, clicks pass through it, kept above other
// windows and outside the window manager. With a compositing manager it is a dark, translucent rounded
// panel; without one it is opaque with its corners cut.
class ProjectSwitchOverlayPanel final : public QWidget {
public:
    static constexpr int width = 300;
    static constexpr int height = 108;

    explicit ProjectSwitchOverlayPanel(bool translucent);

    // Shows this project's symbol, name and shortcut.
    void setProject(const VirtualProject& project);

    const QLabel& nameLabel() const { return *name_; }
    const QLabel& shortcutLabel() const { return *shortcut_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class SymbolView;

    bool translucent_;
    SymbolView* symbol_;
    QLabel* name_;
    QLabel* shortcut_;
};

}  // namespace quorvane
