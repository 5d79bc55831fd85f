#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

class TMFont;

// One row of the task manager's sidebar: a symbol and a title. A press selects it at once (on
// the mouse-down, not the release); the selected row is filled blue with a white symbol and title.
class TaskNavRow : public mac::View {
  public:
    TaskNavRow(const std::string& title, const std::string& symbol, std::function<void()> action,
               TMFont& fonts);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    const mac::TextField& label() const { return *label_; }
    void layout() override;
    void mouseDown(const mac::MouseEvent& e) override;
    bool acceptsFirstMouse() const override { return true; }
    bool accessibilityPerformPress() override;
    std::string className() const override { return "TaskNavRow"; }

  private:
    void update();

    std::function<void()> action_;
    std::shared_ptr<mac::ImageView> icon_;
    std::shared_ptr<mac::TextField> label_;
    bool selected_ = false;
    double iconWidth_;
};

}  // namespace cv
