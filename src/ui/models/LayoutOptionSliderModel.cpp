/*
 * Turns a slider's number into a plain word and holds back writes during a drag. While an edit is
 * open, new values land in pendingValue_, which displayedValue shows in place of the caller's own;
 * closing the edit hands the last one to write_. Values set outside an edit, and balance, go
 * straight to write_.
 */
#include "ui/models/LayoutOptionSliderModel.h"

#include <cmath>
#include <utility>

namespace quorvane {

std::string layoutSliderValueLabel(double value, double lower, double upper, std::optional<double> balanced) {
    if (lower == 0) {
        // Each band excludes its upper bound: 3 on a range of 0 to 20 gives 0.15, which already
        // reads "Some".
        const double position = (value - lower) / (upper - lower);
        if (position <= 0) return "None";
        if (position < 0.15) return "A little";
        if (position < 0.4) return "Some";
        if (position < 0.7) return "More";
        return "Lots";
    }
    // Tested before the bands, so a balanced value of 0.6 reads "Balanced" and not "A little
    // larger". The tolerance absorbs floating-point drift from stepping.
    if (balanced && std::fabs(value - *balanced) <= 0.000001) return "Balanced";
    const double tenths = std::round(10 * value);  // halves away from zero
    if (tenths <= 2) return "Much smaller";
    if (tenths == 3) return "Smaller";
    if (tenths == 4) return "A little smaller";
    // Rounding sends both 0.46 and 0.52 to 5 tenths, so the raw value decides the side.
    if (tenths == 5) return value < 0.5 ? "A little smaller" : "A little larger";
    if (tenths == 6) return "A little larger";
    if (tenths == 7) return "Larger";
    return "Much larger";
}

LayoutOptionSliderModel::LayoutOptionSliderModel(LayoutOptionSliderOptions options,
                                                 std::function<double()> read,
                                                 std::function<void(double)> write)
    : options_(std::move(options)), read_(std::move(read)), write_(std::move(write)) {}

double LayoutOptionSliderModel::displayedValue() const {
    return pendingValue_.value_or(read_());
}

void LayoutOptionSliderModel::setDisplayedValue(double value) {
    if (isEditing_) {
        pendingValue_ = value;
    } else {
        write_(value);
    }
}

void LayoutOptionSliderModel::editingChanged(bool starts) {
    if (starts) {
        isEditing_ = true;
    } else {
        commitPendingValue();
    }
}

void LayoutOptionSliderModel::commitPendingValue() {
    isEditing_ = false;
    if (!pendingValue_) return;
    // Emptied before write_ runs, so displayedValue called from inside the write shows the
    // caller's value, and a second commit returns early.
    const double pending = *std::exchange(pendingValue_, std::nullopt);
    const double current = read_();
    // A drag that ends where it began writes nothing, so it saves nothing.
    if (pending != current || std::isnan(pending) || std::isnan(current)) write_(pending);
}

std::string LayoutOptionSliderModel::valueLabel() const {
    return layoutSliderValueLabel(displayedValue(), options_.lower, options_.upper, options_.balancedValue);
}

void LayoutOptionSliderModel::balance() {
    if (options_.balancedValue) write_(*options_.balancedValue);
}

}  // namespace quorvane
