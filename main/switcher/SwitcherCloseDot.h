#pragma once

#include <functional>
#include <string>

#include "platform/ui/View.h"

namespace cv {

// The round red close button of a switcher tile. A press is kept from the tile under it; the
// button acts on release, and only when the release lies inside it.
class SwitcherCloseDot : public mac::View {
  public:
    static constexpr double size = 24;

    explicit SwitcherCloseDot(mac::Rect frame = {});

    std::function<void()> onClick;
    // Where the press and the release lines go (the switcher's trace).
    std::function<void(std::string)> trace;

    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    void mouseDown(const mac::MouseEvent& e) override;
    void mouseUp(const mac::MouseEvent& e) override;
    bool acceptsFirstMouse() const override { return true; }
    bool accessibilityPerformPress() override;
    std::string className() const override { return "SwitcherCloseDot"; }
};

}  // namespace cv
