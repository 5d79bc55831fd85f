#pragma once

#include <functional>
#include <memory>

#include "main/onboarding/FeedbackKind.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace cv {

// A selectable card for one kind of feedback: its symbol, title and hint. The feedback page
// keeps its three cards acting as one group of radio buttons.
class KindCard : public mac::View {
  public:
    KindCard(FeedbackKind kind, double width, std::function<void()> action);

    const FeedbackKind kind;
    const std::function<void()> action;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    mac::Size fittingSize() const override;
    double heightForWidth(double width) const override;
    void layout() override;
    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    void mouseDown(const mac::MouseEvent& e) override {}
    void mouseUp(const mac::MouseEvent& e) override;
    bool accessibilityPerformPress() override;
    void resetCursorRects() override;
    std::string className() const override { return "KindCard"; }

  private:
    double width_;
    bool selected_ = false;
    std::shared_ptr<mac::StackView> column_;
};

}  // namespace cv
