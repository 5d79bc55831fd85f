#pragma once

#include "main/core/options/PlacementOptions.h"

namespace cv {

class KeepOnTop;

// Window placement's options as the settings window sees them: snapping's view of macOS
// tiling, and keep on top's stored style, whose changes go through keep on top so that the
// windows pinned now follow them. Made by the application's owner; main thread only.
class PlacementSettings : public PlacementOptions {
  public:
    explicit PlacementSettings(KeepOnTop& keepOnTop) : keepOnTop_(keepOnTop) {}

    bool macOSTilingOn() const override;
    int maxPinned() const override;
    bool showBorder() const override;
    void setShowBorder(bool on) override;
    OptionChoices borderColours() const override;
    void chooseBorderColour(size_t index) override;
    OptionChoices thicknesses() const override;
    void chooseThickness(size_t index) override;
    bool playSound() const override;
    void setPlaySound(bool on) override;

  private:
    KeepOnTop& keepOnTop_;
};

}  // namespace cv
