#pragma once

#include <functional>
#include <string>

#include "platform/ui/View.h"

namespace cv {

// A clickable row of the About window's card: a title at the left, a detail in the link colour at
// the right. Every mouse-up it receives runs its action; it draws no pressed state.
class LinkRow : public mac::View {
  public:
    static constexpr double width = 340;
    static constexpr double height = 36;

    LinkRow(const std::string& title, const std::string& detail, std::function<void()> action);

    std::string title() const { return accessibilityLabel(); }

    void mouseDown(const mac::MouseEvent& e) override {}
    void mouseUp(const mac::MouseEvent& e) override;
    void resetCursorRects() override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return mac::Role::button; }
    bool accessibilityPerformPress() override;
    std::string className() const override { return "LinkRow"; }

  private:
    std::function<void()> action_;
};

}  // namespace cv
