#pragma once

#include <QWidget>

class QVariantAnimation;

namespace quorvane {

// A small drawn desktop whose windows belong to one sample project, with a mock tray item naming it:
// "School", or "Personal" when `alternate`. A flip blends names, colours and symbols over 0.2 s
// (ease in and out), or at once under reduced motion. Decorative: one accessible element whose label the
// parent gives; it takes no clicks.
class OnboardingWorkspacePreview final : public QWidget {
public:
    explicit OnboardingWorkspacePreview(QWidget* parent = nullptr);

    bool alternate() const { return alternate_; }
    void setAlternate(bool alternate, bool reduceMotion);
    // 0 shows "School", 1 "Personal"; in between while a flip runs.
    double blend() const { return blend_; }
    const QVariantAnimation& animation() const { return *animation_; }

    QSize sizeHint() const override { return {234, 190}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool alternate_ = false;
    double blend_ = 0;
    QVariantAnimation* animation_;
};

}  // namespace quorvane
