#pragma once

#include "main/core/options/SwitcherOptions.h"

namespace cv {

// The switcher's and the Dock previews' stored options as the settings window sees them. Made by
// the application's owner; main thread only.
class SwitcherSettings : public SwitcherOptions {
  public:
    bool typeToSearch() const override;
    void setTypeToSearch(bool on) override;
    bool animates() const override;
    void setAnimates(bool on) override;
    bool livePreviews() const override;
    void setLivePreviews(bool on) override;
    size_t maxLive() const override;
    OptionChoices dockPreviewSizes() const override;
    void chooseDockPreviewSize(size_t index) override;
};

}  // namespace cv
