/*
 * Holds a value, its two bounds and a mode flag for a bar; the inline setters store their argument
 * and request a redraw, leaving the picture to draw().
 */
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace mac {

// A determinate progress bar from a minimum to a maximum.
class ProgressIndicator : public View {
  public:
    explicit ProgressIndicator(Rect frame = {});

    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    double minValue() const { return min_; }
    // Neither value_ nor max_ is adjusted here: raising the minimum to 20 on a new bar leaves
    // doubleValue() at 0, below the range.
    void setMinValue(double v) {
        min_ = v;
        setNeedsDisplay();
    }
    double maxValue() const { return max_; }
    void setMaxValue(double v) {
        max_ = v;
        setNeedsDisplay();
    }
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool i) {
        indeterminate_ = i;
        setNeedsDisplay();
    }

    // Width -1 is the platform's marker for no intrinsic width, so only the height is fixed, at 6
    // points.
    Size intrinsicContentSize() const override { return {-1, 6}; }
    void draw(GraphicsContext& context, const Rect& dirty) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return Role::progressIndicator; }
    std::string accessibilityValue() const override;
    std::string className() const override { return "ProgressIndicator"; }

  private:
    double value_ = 0;
    double min_ = 0;
    double max_ = 100;
    bool indeterminate_ = false;
};

}  // namespace mac
