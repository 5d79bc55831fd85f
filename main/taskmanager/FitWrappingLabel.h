#pragma once

#include <memory>
#include <string>

#include "platform/ui/TextField.h"

namespace cv {

// A wrapping label whose text wraps to the width its stack actually gives it, so that its height
// follows when the window is resized or the text size changes.
class FitWrappingLabel : public mac::TextField {
  public:
    static std::shared_ptr<FitWrappingLabel> make(const std::string& text);

    // The whole text on one line plus 4, rounded up; the height wrapped at the preferred width.
    mac::Size intrinsicContentSize() const override;
    // Takes the bounds' width as the preferred width when it is above 10 points and differs by
    // more than 1 point.
    void layout() override;
    std::string className() const override { return "FitWrappingLabel"; }
};

}  // namespace cv
