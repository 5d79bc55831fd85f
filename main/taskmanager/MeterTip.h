#pragma once

#include <functional>
#include <memory>
#include <string>

#include "main/core/look/ClosureButton.h"
#include "main/taskmanager/FitWrappingLabel.h"
#include "platform/ui/View.h"

namespace cv {

class TMFont;

// The strip under the task manager's page that introduces the Dock CPU meter: a light bulb, the
// tip's text and a close button.
class MeterTip : public mac::View {
  public:
    // `close` runs when the user presses the ✕.
    MeterTip(TMFont& fonts, std::function<void()> close);
    static std::shared_ptr<MeterTip> make(TMFont& fonts, std::function<void()> close);

    std::shared_ptr<FitWrappingLabel> text;
    std::shared_ptr<ClosureButton> closeButton;

    // The text wraps in what the icon and the button leave; the strip grows to fit it.
    double heightForWidth(double width) const override;
    void layout() override;
    bool isFlipped() const override { return true; }
    std::string className() const override { return "MeterTip"; }

  private:
    double textWidth(double width) const;
    std::shared_ptr<mac::View> icon_;
};

}  // namespace cv
