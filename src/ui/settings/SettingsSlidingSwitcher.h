#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/board/QtBoardTween.h"
#include "ui/models/SettingsSwitchOption.h"

namespace quorvane {

class SettingsButton;

// A segmented switcher whose selected segment sits on a thumb that slides to the newly chosen segment.
// `segmentsFor(index)` describes every segment for the selection at `index`; choosing a segment (click
// or left/right arrow, no wrap-around) calls `onSelect` with its index. The owner calls `setSelection`
// with the stored value.
class SettingsSlidingSwitcher : public QWidget {
public:
    SettingsSlidingSwitcher(const QString& label, std::size_t optionCount,
                            std::function<std::vector<SettingsSwitchSegment>(std::size_t)> segmentsFor,
                            QWidget* parent = nullptr);

    void setSelection(std::optional<std::size_t> index);
    std::optional<std::size_t> selection() const { return selection_; }
    std::function<void(std::size_t)> onSelect;

    // The thumb's current rectangle (animating towards the selected segment).
    QRectF thumbRect() const;
    SettingsButton* segment(std::size_t index) const { return segments_.at(index); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Segment;
    void refreshSegments();
    QRectF segmentRect(std::size_t index) const;
    void moveThumb(bool animated);

    std::size_t optionCount_;
    std::function<std::vector<SettingsSwitchSegment>(std::size_t)> segmentsFor_;
    std::vector<SettingsButton*> segments_;
    std::optional<std::size_t> selection_;
    QtTween<Rect>* thumb_ = nullptr;
};

}  // namespace quorvane
