#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

// The key cap beside a fix's name showing the fix's keys. With an action it is a button that
// opens the fix's shortcut options; without one it is only a label.
class KeyBadge : public mac::View {
  public:
    KeyBadge(const std::string& text, std::function<void()> action = nullptr);

    bool hasAction() const { return action_ != nullptr; }
    const std::string& text() const { return text_; }

    // Sets the layer's colours from the label colour for the badge's appearance.
    void updateLayer();

    void mouseDown(const mac::MouseEvent& e) override;
    void mouseUp(const mac::MouseEvent& e) override;
    void resetCursorRects() override;
    void layout() override;
    void viewDidChangeEffectiveAppearance() override { updateLayer(); }
    void viewDidMoveToWindow() override { updateLayer(); }
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override;
    bool accessibilityPerformPress() override;
    std::string className() const override { return "KeyBadge"; }

  private:
    std::string text_;
    std::function<void()> action_;
    std::shared_ptr<mac::TextField> label_;
};

}  // namespace cv
