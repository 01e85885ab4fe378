#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// What a layout option slider shows: its title, range and step, the words under its ends and the value
// that the "Balanced" button restores.
struct LayoutOptionSliderOptions {
    std::string title;
    double lower = 0;
    double upper = 1;
    double step = 0.1;
    std::string lowerLabel;
    std::string upperLabel;
    std::optional<double> balancedValue;
};

// The plain word for a slider value: the spacing words when the range starts at 0, else the size words
// around the balanced value.
std::string layoutSliderValueLabel(double value, double lower, double upper, std::optional<double> balanced);

// A slider that writes its caller's value once per drag: moves while editing stay pending, the end of the
// edit (or the slider leaving the screen) writes the pending value when it differs. Main thread only.
class LayoutOptionSliderModel {
public:
    LayoutOptionSliderModel(LayoutOptionSliderOptions options, std::function<double()> read,
                            std::function<void(double)> write);

    const LayoutOptionSliderOptions& options() const { return options_; }
    bool isEditing() const { return isEditing_; }

    double displayedValue() const;
    void setDisplayedValue(double value);
    void editingChanged(bool starts);
    void commitPendingValue();
    std::string valueLabel() const;
    void balance();

private:
    LayoutOptionSliderOptions options_;
    std::function<double()> read_;
    std::function<void(double)> write_;
    bool isEditing_ = false;
    std::optional<double> pendingValue_;
};

}  // namespace quorvane
