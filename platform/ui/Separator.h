#pragma once

#include "platform/ui/View.h"

namespace mac {

// A hairline between groups: horizontal when wider than high, else vertical.
class Separator : public View {
  public:
    explicit Separator(Rect frame = {});
    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    std::string className() const override { return "Separator"; }
};

}  // namespace mac
