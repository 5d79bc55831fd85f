/*
 * Keeps a number together with the range and tick settings that go with it, as a control that
 * handles mouse presses and drags. The range and tick setters each store one field and request a
 * redraw, so they can be called in any order. The value has its own setter, defined out of line.
 */
#pragma once

#include <memory>

#include "platform/ui/Control.h"

namespace mac {

// A horizontal slider between a minimum and a maximum. Dragging the knob sets the value and
// runs the action.
class Slider : public Control {
  public:
    explicit Slider(Rect frame = {});
    static std::shared_ptr<Slider> make(double value, double minValue, double maxValue,
                                        Action action = nullptr);

    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    double minValue() const { return min_; }
    // Moves only the bound and leaves value_ alone: on a slider with the default fields,
    // setMinValue(0.5) still leaves doubleValue() at 0.
    void setMinValue(double v) {
        min_ = v;
        setNeedsDisplay();
    }
    double maxValue() const { return max_; }
    void setMaxValue(double v) {
        max_ = v;
        setNeedsDisplay();
    }
    int numberOfTickMarks() const { return ticks_; }
    void setNumberOfTickMarks(int n) {
        ticks_ = n;
        setNeedsDisplay();
    }
    bool allowsTickMarkValuesOnly() const { return ticksOnly_; }
    // Stores the flag without moving the current value onto a tick.
    void setAllowsTickMarkValuesOnly(bool t) {
        ticksOnly_ = t;
        setNeedsDisplay();
    }

    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseDragged(const MouseEvent& e) override;

    std::string accessibilityRole() const override { return Role::slider; }
    std::string accessibilityValue() const override;
    std::string className() const override { return "Slider"; }

  private:
    void track(const MouseEvent& e);
    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
    int ticks_ = 0;
    bool ticksOnly_ = false;
};

}  // namespace mac
