#pragma once

#include "platform/ui/Control.h"

namespace mac {

// An on/off switch. A click flips it and runs its action.
class Switch : public Control {
  public:
    explicit Switch(Rect frame = {});
    static std::shared_ptr<Switch> make(Action action = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);
    // As a click: flips the state, then runs the action.
    void performClick();

    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;

    std::string accessibilityRole() const override;
    std::string accessibilityValue() const override;
    bool accessibilityPerformPress() override;
    std::string className() const override { return "Switch"; }

  private:
    bool on_ = false;
    bool tracking_ = false;
};

}  // namespace mac
