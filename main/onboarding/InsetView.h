#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace cv {

// A plain container that holds one view pinned inside its edges at fixed insets; it takes the
// size of that view plus the insets.
class InsetView : public mac::View {
  public:
    InsetView(std::shared_ptr<mac::View> content, mac::EdgeInsets insets);

    mac::View& content() const { return *content_; }
    mac::EdgeInsets insets() const { return insets_; }
    void setInsets(mac::EdgeInsets insets);

    mac::Size fittingSize() const override;
    double heightForWidth(double width) const override;
    void layout() override;
    std::string className() const override { return "InsetView"; }

  private:
    std::shared_ptr<mac::View> content_;
    mac::EdgeInsets insets_;
};

// A form's section heading: the text in capitals, 11-point semibold in the heading orange,
// `leading` points in from the container's leading edge.
std::shared_ptr<mac::View> orangeHeading(const std::string& text, double leading);

}  // namespace cv
