#pragma once

#include "platform/ui/View.h"

namespace cv {

// A view whose subviews lay out from the top left: the document view of scrolling content, so
// that short content sits at the top.
class FlippedView : public mac::View {
  public:
    using mac::View::View;
    bool isFlipped() const override { return true; }
    std::string className() const override { return "FlippedView"; }
};

}  // namespace cv
