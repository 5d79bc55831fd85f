#pragma once

#include <algorithm>
#include <string>

#include "platform/ui/View.h"

namespace cv {

// The small bar of a ranked usage row: a separator-grey track with the accent-coloured share
// `fraction` of its width filled, both with rounded ends. Its user gives it its size.
class UsageBar : public mac::View {
  public:
    explicit UsageBar(double fraction) : fraction_(std::clamp(fraction, 0.02, 1.0)) {}

    double fraction() const { return fraction_; }

    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    std::string className() const override { return "UsageBar"; }

  private:
    double fraction_;
};

}  // namespace cv
