#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/core/menu/MenuEntry.h"
#include "main/core/menu/StatusMenuContributor.h"
#include "main/core/menu/StatusMenuState.h"
#include "platform/ui/Menu.h"

namespace cv {

class EventTaps;
class ExcludedApps;
class FixSwitches;
class Shortcuts;

// The status menu: the state it shows, gathered when it opens, its entries as data, the menu
// made from them, and the entries' actions. Pausing, excluding the front application and the
// fixes' switches are its own; the other entries belong to the contributors.
class StatusMenu {
  public:
    StatusMenu(FixSwitches& switches, ExcludedApps& excluded, const EventTaps& taps);

    void addContributor(StatusMenuContributor& contributor) { contributors_.push_back(&contributor); }

    // The state now.
    StatusMenuState state() const;

    // The entries of the status menu for `state`, in order.
    static std::vector<MenuEntry> build(const StatusMenuState& state);

    // Replaces the items of `menu` with `entries`: separators, titles, Command key equivalents,
    // ticks, indentation, represented objects and submenus. Choosing an item hands its entry to
    // `choose`.
    using Chooser = std::function<void(const MenuEntry&)>;
    static void fill(mac::Menu& menu, const std::vector<MenuEntry>& entries, const Chooser& choose);

    // Runs an entry's action. `terminate` is the application's and is not handled here.
    void perform(MenuAction action, const std::string& representedObject);

  private:
    FixSwitches& switches_;
    ExcludedApps& excluded_;
    const EventTaps& taps_;
    std::vector<StatusMenuContributor*> contributors_;
};

}  // namespace cv
