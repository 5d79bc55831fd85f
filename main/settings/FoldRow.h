#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace cv {

// The row under a fix's main row that opens or closes the fix's options. It is made with the
// state it shows and never changes: every press rebuilds the page. The caller fills it.
class FoldRow : public mac::View {
  public:
    FoldRow(bool open, std::function<void()> action);

    bool isOpen() const { return open_; }
    // The filled row's one view, placed 14 points in from the sides and 8 from top and bottom.
    void setContent(std::shared_ptr<mac::View> content);

    mac::Size fittingSize() const override;
    double heightForWidth(double width) const override;
    void layout() override;
    void mouseDown(const mac::MouseEvent& e) override {}
    void mouseUp(const mac::MouseEvent& e) override;
    void resetCursorRects() override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return mac::Role::button; }
    bool accessibilityPerformPress() override;
    std::string className() const override { return "FoldRow"; }

  private:
    void run();

    bool open_;
    std::function<void()> action_;
    std::shared_ptr<mac::View> content_;
};

}  // namespace cv
