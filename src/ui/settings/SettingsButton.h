#pragma once

#include <QAbstractButton>
#include <QString>
#include <optional>

#include "model/ProjectLayoutConfiguration.h"
#include "ui/models/SettingsControlLook.h"
#include "ui/settings/SettingsHover.h"

class QPainter;

namespace quorvane {

// The settings kit's buttons: text buttons (plain or prominent, optionally destructive), sidebar rows
// (with an optional leading symbol and a selected state) and small round icon buttons. Each paints its
// table of the kit and follows hover and press while enabled.
class SettingsButton : public SettingsHoverable<QAbstractButton> {
public:
    enum class Style { action, sidebar, icon };

    SettingsButton(Style style, const QString& text, QWidget* parent = nullptr);

    static SettingsButton* action(const QString& text, bool prominent = false, QWidget* parent = nullptr);
    static SettingsButton* sidebarRow(const QString& symbol, const QString& text, QWidget* parent = nullptr);
    static SettingsButton* iconButton(const QString& symbol, const QString& accessibleName,
                                      QWidget* parent = nullptr);

    void setProminent(bool prominent);
    void setDestructive(bool destructive);
    void setSelected(bool selected);
    void setSymbol(const QString& symbolName);
    // A sidebar row's icon drawn as the preset's picture instead of a symbol.
    void setLayoutPresetIcon(LayoutPreset preset);
    void setControlSize(SettingsControlSize size);
    void setSemiboldWhenSelected(bool semibold);

    bool isProminent() const { return prominent_; }
    bool isSelected() const { return selected_; }
    Style style() const { return style_; }
    // The look of the button's state now (the drawn surface moves towards it).
    SettingsSurfaceLook currentLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The look of `state` for this button; a switcher's segment paints its own table.
    virtual SettingsSurfaceLook lookFor(const SettingsControlState& state) const;
    SurfaceTarget surfaceTarget() const override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The surface and the label, at the surface's opacity.
    void paintControl(QPainter& painter, const SettingsSurfacePaint& shown);
    Style style_;
    bool prominent_ = false;
    bool destructive_ = false;
    bool selected_ = false;
    bool semiboldWhenSelected_ = true;
    QString symbol_;
    std::optional<LayoutPreset> presetIcon_;
    SettingsControlSize size_ = SettingsControlSize::regular;
};

}  // namespace quorvane
