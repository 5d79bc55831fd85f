#pragma once

#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace cv {

// A container holding one view inset from its edges: the view's top, bottom and leading edges
// sit at the insets; its trailing edge too when `pinTrailing`, else it keeps its fitting width.
// The container is as big as the view plus the insets.
class InsetView : public mac::View {
  public:
    InsetView(std::shared_ptr<mac::View> content, mac::EdgeInsets insets, bool pinTrailing = true);

    mac::View& content() const { return *content_; }
    const mac::EdgeInsets& insets() const { return insets_; }
    void setInsets(mac::EdgeInsets insets);

    mac::Size fittingSize() const override;
    double heightForWidth(double width) const override;
    void layout() override;
    std::string className() const override { return "InsetView"; }

  private:
    double contentWidth(double width) const;

    std::shared_ptr<mac::View> content_;
    mac::EdgeInsets insets_;
    bool pinTrailing_;
};

}  // namespace cv
