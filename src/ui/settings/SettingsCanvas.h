#pragma once

#include <QLayout>
#include <QWidget>
#include <functional>
#include <vector>

#include "model/ProjectLayoutDraft.h"
#include "ui/models/SettingsCanvasGeometry.h"
#include "ui/models/SettingsRulesCanvasContent.h"

class QVBoxLayout;

namespace quorvane {

// A framed illustration surface: a leading-aligned column (20 pt apart, 24 pt padding) on a faint
// rounded background.
class SettingsCanvasSurface : public QWidget {
public:
    explicit SettingsCanvasSurface(QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

// A canvas caption: a semibold title over a wrapping secondary detail.
QWidget* makeSettingsCanvasCaption(const QString& title, const QString& detail, QWidget* parent = nullptr);

// Two columns side by side when the width allows, else one above the other.
class SettingsCanvasColumnsLayout : public QLayout {
public:
    SettingsCanvasColumnsLayout(double spacing, double minimumColumnWidth, QWidget* parent = nullptr);
    ~SettingsCanvasColumnsLayout() override;

    void addItem(QLayoutItem* item) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    bool usesTwoColumns() const { return twoColumns_; }

private:
    std::vector<double> heightsAt(double columnWidth) const;
    SettingsCanvasColumns columns_;
    std::vector<QLayoutItem*> items_;
    bool twoColumns_ = false;
};

// The rules illustration over the content the owner computes.
class SettingsRulesCanvas : public SettingsCanvasSurface {
public:
    explicit SettingsRulesCanvas(QWidget* parent = nullptr);
    void setContent(const SettingsRulesCanvasContent& content);

private:
    QWidget* body_ = nullptr;
};

// The layout illustration: the draft's arrangement in a 215 pt high picture.
class SettingsLayoutCanvas : public QWidget {
public:
    explicit SettingsLayoutCanvas(QWidget* parent = nullptr);
    void setDraft(const ProjectLayoutDraft& draft);
    QSize sizeHint() const override { return {400, static_cast<int>(settingsLayoutCanvasHeight)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectLayoutDraft draft_;
};

}  // namespace quorvane
