#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

// One clip in the clipboard-history panel: its label on a rounded row that is lit when
// selected. A mouse-down anywhere on the row runs its action (pasting the clip).
class ClipRow : public mac::View {
  public:
    static constexpr double height = 40;
    // Where the clip's text starts in the row.
    static constexpr double textInset = 10;

    ClipRow(mac::Rect frame, const std::string& label, std::function<void()> action);

    std::function<void()> action;
    const mac::TextField& label() const { return *label_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

    mac::View* hitTest(mac::Point pointInSuperview) override;
    void mouseDown(const mac::MouseEvent& e) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return mac::Role::button; }
    std::string accessibilityLabel() const override;
    bool accessibilityPerformPress() override;
    std::string className() const override { return "ClipRow"; }

  private:
    std::shared_ptr<mac::TextField> label_;
    bool isSelected_ = false;
};

// The list of clip rows, laid out from the top.
class FlippedListView : public mac::View {
  public:
    using View::View;
    bool isFlipped() const override { return true; }
    std::string className() const override { return "FlippedListView"; }
};

}  // namespace cv
