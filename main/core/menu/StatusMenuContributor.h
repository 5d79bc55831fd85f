#pragma once

#include <string>

#include "main/core/menu/MenuEntry.h"
#include "main/core/menu/StatusMenuState.h"

namespace cv {

// A feature that the status menu shows or that runs its entries: it adds what it knows to the
// state gathered when the menu opens, and performs the entries that are its own. An entry that no
// contributor performs does nothing.
class StatusMenuContributor {
  public:
    virtual ~StatusMenuContributor() = default;
    virtual void contribute(StatusMenuState& state) {}
    // True when the action was this contributor's.
    virtual bool perform(MenuAction action) { return false; }
};

}  // namespace cv
