#pragma once

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace cv {

// The Dock CPU meter: a dark rounded tile with the recent CPU history as a small blue area graph
// and the current percentage in large white figures above the word "CPU".
class CPUTileView : public mac::View {
  public:
    explicit CPUTileView(mac::Rect frame = {}) : mac::View(frame) {}

    // CPU percentages, oldest first; setting them redraws the tile.
    const std::vector<double>& readings() const { return readings_; }
    void setReadings(std::vector<double> readings);

    // The big text: the last reading rounded (halves away from zero) and "%"; "0%" without one.
    static std::string percentText(const std::vector<double>& readings);

    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    std::string className() const override { return "CPUTileView"; }

  private:
    std::vector<double> readings_;
};

}  // namespace cv
