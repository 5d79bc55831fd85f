#pragma once

#include <cstddef>

#include "main/core/options/OptionChoices.h"

namespace cv {

// What the settings window shows and changes of the window switcher and the Dock previews: type
// to search, the selection's animation, live previews and the Dock previews' size. The switcher
// implements it; the owner hands it to the settings window. Main thread only.
class SwitcherOptions {
  public:
    virtual ~SwitcherOptions() = default;
    virtual bool typeToSearch() const = 0;
    virtual void setTypeToSearch(bool on) = 0;
    virtual bool animates() const = 0;
    virtual void setAnimates(bool on) = 0;
    // Window pictures that keep updating while they show, for at most `maxLive` windows.
    virtual bool livePreviews() const = 0;
    virtual void setLivePreviews(bool on) = 0;
    virtual size_t maxLive() const = 0;
    // The Dock previews' size; an index past the choices chooses the first.
    virtual OptionChoices dockPreviewSizes() const = 0;
    virtual void chooseDockPreviewSize(size_t index) = 0;
};

}  // namespace cv
