#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace cv {

// One answer of a multiple-choice question: a rounded card with a title and a hint that runs its
// action when clicked (released inside) or pressed through Accessibility, and shows whether it
// is the chosen answer.
class ChoiceCard : public mac::View {
  public:
    ChoiceCard(const std::string& title, const std::string& hint, double width, std::function<void()> action);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    void mouseDown(const mac::MouseEvent& e) override {}
    void mouseUp(const mac::MouseEvent& e) override;
    bool accessibilityPerformPress() override;
    void resetCursorRects() override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override;
    void layout() override;
    mac::Size fittingSize() const override;
    double heightForWidth(double width) const override;
    std::string className() const override { return "ChoiceCard"; }

  private:
    std::function<void()> action_;
    std::shared_ptr<mac::StackView> stack_;
    double width_;
    bool selected_ = false;
};

}  // namespace cv
